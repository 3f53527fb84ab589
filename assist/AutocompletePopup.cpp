/*
 * Shows server suggestions under a line field while the user types. An edit starts the debounce
 * timer, its timeout sends a background request, and the answer with the matching id fills the
 * list and opens the popup, which then takes the keyboard focus. Keys are therefore handled in two
 * places: the event filter while the field has the focus, and keyPressEvent while the popup has
 * it. Choosing a row writes to the field, returns the focus and then emits itemSelected.
 */
#include "AutocompletePopup.h"

#include "AssistLogging.h"
#include "BackgroundClient.h"
#include "ScreenHandler.h"

#include <QApplication>
#include <QDebug>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// A row carries the parts of its suggestion separately, as they cannot be recovered reliably from
// the combined row text.
constexpr int IdRole = Qt::UserRole;
constexpr int DisplayRole = Qt::UserRole + 1;
constexpr int SecondaryRole = Qt::UserRole + 2;

// Display "Meier" with secondary "4711" reads "Meier (4711)"; without a secondary text just
// "Meier".
QString rowText(const AutocompleteItem &item)
{
    return item.secondary.isEmpty() ? item.display : QStringLiteral("%1 (%2)").arg(item.display, item.secondary);
}

} // namespace

// Shared by all popups, so two of them on the same table still get different request ids.
int AutocompletePopup::s_requestCounter = 0;

AutocompletePopup::AutocompletePopup(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setFocusPolicy(Qt::StrongFocus);
    setMinimumWidth(250);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(1, 1, 1, 1);
    m_layout->setSpacing(0);
    m_headerLabel = new QLabel(this);
    m_headerLabel->hide();
    m_layout->addWidget(m_headerLabel);

    m_list = new QListWidget(this);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The list does not take the focus; keys reach the popup's own keyPressEvent.
    m_list->setFocusPolicy(Qt::NoFocus);
    // The hover colour of the rows needs mouse moves without a pressed button.
    m_list->setMouseTracking(true);
    connect(m_list, &QListWidget::itemClicked, this, &AutocompletePopup::onItemClicked);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &AutocompletePopup::onItemDoubleClicked);
    m_layout->addWidget(m_list);

    m_debounceTimer = new QTimer(this);
    // Fires once per start, and a new start replaces the running wait.
    m_debounceTimer->setSingleShot(true);
    connect(m_debounceTimer, &QTimer::timeout, this, &AutocompletePopup::onDebounceTimeout);

    applyTheme();
}

void AutocompletePopup::applyTheme()
{
    setStyleSheet(QStringLiteral("AutocompletePopup {  background-color: %1;  border: 2px solid %4;  border-radius: 6px;}"
                                 "QListWidget {  background-color: %2;  color: %3;  border: none;  outline: none;  "
                                 "border-radius: 4px;}QListWidget::item {  padding: 8px 12px;  border-bottom: 1px solid "
                                 "%4;  background-color: %2;}QListWidget::item:last-child {  border-bottom: none;}"
                                 "QListWidget::item:hover {  background-color: %5;}QListWidget::item:selected {  "
                                 "background-color: %6;  color: #1a1a1a;}QLabel {  color: %3;  padding: 6px 12px;  "
                                 "font-weight: bold;  background-color: %1;}")
                      .arg(QStringLiteral("#333333"), QStringLiteral("#292828"), QStringLiteral("#f1f1f1"),
                           QStringLiteral("#585757"), QStringLiteral("#585757"), QStringLiteral("#c8a862")));
}

QLineEdit *AutocompletePopup::field() const
{
    return m_field.data();
}

// Detaching first lets a popup move to another field without keeping the old filter and
// connections. With invalid arguments it stays detached.
void AutocompletePopup::attachToField(QLineEdit *field, const QString &table, ScreenHandler *screenHandler)
{
    detach();
    if (!field || !screenHandler) {
        qCWarning(lcAssist) << "AutocompletePopup::attachToField: Invalid parameters";
        return;
    }
    m_field = field;
    m_screenHandler = screenHandler;
    m_table = table;
    field->installEventFilter(this);
    // textEdited reports the user's edits only; the setText() of a selection does not start
    // another search.
    connect(field, &QLineEdit::textEdited, this, &AutocompletePopup::onTextChanged);
    // Answers to other requests arrive here as well; handleResponse sorts them out by id.
    connect(BackgroundClient::instance(), &BackgroundClient::responseReceived, this,
            &AutocompletePopup::handleResponse);
    qCDebug(lcAssist) << "AutocompletePopup: Attached to field for table" << table;
}

// Also works when the field is already gone: the guarded pointer is null then and only the channel
// is disconnected. Clearing the pending id makes an outstanding answer meaningless.
void AutocompletePopup::detach()
{
    if (QLineEdit *field = m_field.data()) {
        field->removeEventFilter(this);
        disconnect(field, nullptr, this, nullptr);
    }
    disconnect(BackgroundClient::instance(), nullptr, this, nullptr);
    m_field.clear();
    m_screenHandler.clear();
    m_table.clear();
    m_pendingRequestId.clear();
    m_shown = false;
    hide();
}

// With table "kunde" and the counter at 6 this gives "autocomplete_kunde_7".
QString AutocompletePopup::generateRequestId() const
{
    return QStringLiteral("autocomplete_%1_%2").arg(m_table).arg(++s_requestCounter);
}

void AutocompletePopup::onTextChanged(const QString &text)
{
    // Each edit cancels the running wait, so a request goes out only after a pause in typing.
    m_debounceTimer->stop();
    if (text.length() < minimumCharacters) {
        // Clearing the whole field keeps shown suggestions.
        if (m_shown && text.isEmpty())
            return;
        hidePopup();
        return;
    }
    m_shown = false;
    // The open list already belongs to this text.
    if (text == m_lastSearch && isVisible())
        return;
    m_debounceTimer->start(debounceMs);
}

void AutocompletePopup::onDebounceTimeout()
{
    // The field can disappear while the timer runs.
    const QLineEdit *field = m_field.data();
    if (!field)
        return;
    // The length was checked with blanks before; it is checked again without them, as the trimmed
    // text is what is searched for.
    const QString text = field->text().trimmed();
    if (text.length() < minimumCharacters) {
        hidePopup();
        return;
    }
    m_lastSearch = text;
    sendRequest(text);
}

void AutocompletePopup::sendRequest(const QString &searchText)
{
    ScreenHandler *handler = m_screenHandler.data();
    if (!handler || m_table.isEmpty()) {
        qCWarning(lcAssist) << "AutocompletePopup: Cannot send request - not properly initialized";
        return;
    }
    // A newer id replaces the pending one, so the answer to an older search no longer matches and
    // cannot overwrite newer suggestions.
    m_pendingRequestId = generateRequestId();
    const QJsonObject params{{QStringLiteral("table"), m_table},
                             {QStringLiteral("search"), searchText},
                             {QStringLiteral("limit"), maximumResults},
                             {QStringLiteral("firma"), handler->contextCompanyId()},
                             {QStringLiteral("db"), handler->database()}};
    // The request belongs on the connection of the field's own program, whichever program
    // spoke last.
    BackgroundClient *channel = BackgroundClient::instance();
    // The binding must precede request(): the channel is shared, and another caller may have bound
    // it to a different program.
    channel->setScreenHandler(handler);
    channel->request(QStringLiteral("autocomplete"), params, m_pendingRequestId);
    qCDebug(lcAssist) << "AutocompletePopup: Sent request" << m_pendingRequestId << "for" << searchText << "in"
                            << m_table;
}

void AutocompletePopup::handleResponse(QString requestId, bool success, QJsonObject data)
{
    if (m_pendingRequestId.isEmpty() || requestId != m_pendingRequestId)
        return;
    // Cleared first, so that the same answer is not taken twice.
    m_pendingRequestId.clear();
    if (!success) {
        qCWarning(lcAssist) << "AutocompletePopup: Request failed";
        hidePopup();
        return;
    }
    // The rows may come under either name, "results" being preferred. If neither is an array, the
    // list is empty and the popup closes.
    const QJsonValue results = data.contains(QStringLiteral("results")) ? data.value(QStringLiteral("results"))
                                                                          : data.value(QStringLiteral("items"));
    showResults(results.toArray());
}

void AutocompletePopup::showResults(const QJsonArray &results)
{
    m_list->clear();
    if (results.isEmpty()) {
        hidePopup();
        return;
    }
    QLineEdit *field = m_field.data();
    // Opening the popup takes the focus, which must not happen once the user has moved on to
    // something else.
    if (!field || !field->hasFocus())
        return;
    // The limit was sent with the request, but it is enforced here again in case more rows arrive.
    const qsizetype count = qMin<qsizetype>(results.size(), maximumResults);
    for (qsizetype i = 0; i < count; ++i) {
        const QJsonObject element = results.at(i).toObject();
        AutocompleteItem item;
        item.id = element.value(QStringLiteral("id")).toString();
        item.display = element.value(QStringLiteral("display")).toString();
        item.secondary = element.value(QStringLiteral("secondary")).toString();
        item.table = m_table;
        auto *row = new QListWidgetItem(rowText(item), m_list);
        row->setData(IdRole, item.id);
        row->setData(DisplayRole, item.display);
        row->setData(SecondaryRole, item.secondary);
    }
    // Preselected, so that Return takes the best placed row without an arrow key.
    m_list->setCurrentRow(0);

    // The list is made as tall as its rows: three rows of 30 pixels give 90 + 8 = 98.
    int height = 0;
    for (int row = 0; row < m_list->count(); ++row)
        height += m_list->sizeHintForRow(row);
    m_list->setFixedHeight(height + 8);
    setMaximumHeight(QWIDGETSIZE_MAX);
    adjustSize();
    // Placed after adjustSize(), because the position depends on the final size.
    positionPopup();
    m_shown = true;
    show();
    raise();
    // The popup is a window of its own and must be active to receive keys. Typing still reaches
    // the field because keyPressEvent passes it on.
    activateWindow();
    setFocus();
}

// Places the popup below the field, or above it when the space below is too small, and moves it
// left when it would pass the right edge.
void AutocompletePopup::positionPopup()
{
    const QLineEdit *field = m_field.data();
    if (!field)
        return;
    // The width first: placed by a width it is about to outgrow, it would reach past the edge.
    setMinimumWidth(qMax(field->width(), 200));
    QPoint point = field->mapToGlobal(QPoint(0, field->height()));
    // If the point lies on no screen, the place below the field is kept unchecked.
    if (const QScreen *screen = QGuiApplication::screenAt(point)) {
        const QRect area = screen->availableGeometry();
        const QSize hint = sizeHint();
        // With the area ending at 1039, a point at 1000 and a height of 200, the popup would reach
        // 1200. If the field's top is at 976, it goes to 776 instead.
        if (point.y() + hint.height() > area.bottom())
            point.setY(field->mapToGlobal(QPoint(0, 0)).y() - hint.height());
        if (point.x() + width() > area.right())
            point.setX(area.right() - width());
    }
    move(point);
}

// Takes over the current row, for the mouse as well as for Return. Without a row or a field it
// only closes the popup.
void AutocompletePopup::selectCurrentItem()
{
    QListWidgetItem *row = m_list->currentItem();
    QLineEdit *field = m_field.data();
    if (!row || !field) {
        hidePopup();
        return;
    }
    AutocompleteItem item;
    item.id = row->data(IdRole).toString();
    item.display = row->data(DisplayRole).toString();
    item.secondary = row->data(SecondaryRole).toString();
    item.table = m_table;

    // The secondary text goes into the field if there is one: for "Meier (4711)" the field gets
    // "4711".
    const QString text = item.secondary.isEmpty() ? item.display : item.secondary;
    field->setText(text);
    m_lastSearch = text;
    hidePopup();
    // The focus is back in the field before the signal goes out, so receivers that check or move
    // the focus start from there.
    returnToField();
    emit itemSelected(item);
    qCDebug(lcAssist) << "AutocompletePopup: Selected" << item.display << "(" << item.id << ")";
}

void AutocompletePopup::moveSelection(int delta)
{
    // The selection stops at both ends and does not wrap around. In an empty list the current row
    // is -1, and neither direction finds a valid row.
    const int row = m_list->currentRow() + delta;
    if (row < 0 || row >= m_list->count())
        return;
    m_list->setCurrentRow(row);
}

void AutocompletePopup::hidePopup()
{
    m_shown = false;
    hide();
}

void AutocompletePopup::returnToField()
{
    if (QLineEdit *field = m_field.data()) {
        // Setting the focus alone is not enough, since the popup's window is the active one.
        field->window()->activateWindow();
        field->setFocus(Qt::OtherFocusReason);
    }
}

// The press has already made the clicked row the current one.
void AutocompletePopup::onItemClicked(QListWidgetItem *item)
{
    Q_UNUSED(item);
    selectCurrentItem();
}

void AutocompletePopup::onItemDoubleClicked(QListWidgetItem *item)
{
    Q_UNUSED(item);
    selectCurrentItem();
}

// Watches the field from outside. Returning true keeps the key from the field, false lets it
// through.
bool AutocompletePopup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_field.data())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress)
        return filterFieldKey(static_cast<QKeyEvent *>(event));
    if (event->type() == QEvent::FocusOut) {
        const QWidget *focus = QApplication::focusWidget();
        // A focus change into the popup or its list is part of choosing and cancels nothing.
        if (focus != this && focus != m_list) {
            m_debounceTimer->stop();
            // A late answer then finds nobody waiting for it.
            m_pendingRequestId.clear();
            // Closing waits a moment and is skipped while the mouse is over the popup, so that a
            // click on a row still arrives. With this as context, the timer call is dropped if the
            // popup is deleted meanwhile.
            QTimer::singleShot(focusLossHideMs, this, [this]() {
                if (isVisible() && !underMouse() && !m_list->underMouse())
                    hidePopup();
            });
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool AutocompletePopup::filterFieldKey(QKeyEvent *event)
{
    qCDebug(lcAssist, "DEBUG AutocompletePopup::eventFilter key=%d isVisible=%d listCount=%d", event->key(),
            isVisible() ? 1 : 0, m_list->count());
    // With the popup closed, the field keeps its normal keys, Return and the arrows included.
    if (!isVisible())
        return false;
    switch (event->key()) {
    case Qt::Key_Escape:
        hidePopup();
        return true;
    case Qt::Key_Tab:
        hidePopup();
        // Let through, so that Tab still moves on to the next field.
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!m_list->currentItem())
            return false;
        selectCurrentItem();
        return true;
    case Qt::Key_Up:
        fprintf(stderr, "DEBUG AutocompletePopup: Key_Up -> moveSelection(-1) currentRow=%d\n", m_list->currentRow());
        moveSelection(-1);
        return true;
    case Qt::Key_Down:
        fprintf(stderr, "DEBUG AutocompletePopup: Key_Down -> moveSelection(1) currentRow=%d\n", m_list->currentRow());
        moveSelection(1);
        return true;
    default:
        return false;
    }
}

// Handles the keys while the popup itself has the focus. Unlike the filter, it has to hand the
// focus back whenever it closes the popup.
void AutocompletePopup::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        hidePopup();
        returnToField();
        event->accept();
        return;
    case Qt::Key_Tab:
        hidePopup();
        returnToField();
        QWidget::keyPressEvent(event);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_list->currentItem()) {
            selectCurrentItem();
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
        return;
    case Qt::Key_Up:
        moveSelection(-1);
        event->accept();
        return;
    case Qt::Key_Down:
        moveSelection(1);
        event->accept();
        return;
    default:
        break;
    }
    QLineEdit *field = m_field.data();
    // Keys with text, Backspace among them, belong to the field; keys without text, such as Shift
    // alone, leave the popup open.
    if (!event->text().isEmpty() && field) {
        // Typing goes on in the field.
        hidePopup();
        // Hiding comes before the key is sent. The field's filter then sees a closed popup and
        // lets the key through, and hideEvent cannot stop the search timer that this very key
        // starts.
        returnToField();
        // The original event is still being delivered to the popup, so the field gets a copy of
        // its own.
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                       ushort(event->count()));
        QCoreApplication::sendEvent(field, &copy);
        return;
    }
    QWidget::keyPressEvent(event);
}

void AutocompletePopup::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyTheme();
}

void AutocompletePopup::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Runs however the popup was closed, so a search still waiting does not open it again.
    m_debounceTimer->stop();
}
