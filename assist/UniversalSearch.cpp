/*
 * A search popup over three lists: recent records, navigation entries and commands. showSearch
 * reads the recent records from the settings and fills the result model, and each change of the
 * text rebuilds that model from the lists. Clicks and the Return key meet in onItemActivated,
 * which restores the item from the row's data roles, hides the popup and has executeResult emit
 * the matching signal. addToRecent works on the settings under a mutex and then queues a reload
 * for the popup on the GUI thread. An event filter on the whole application closes the popup on
 * Escape or on a click outside it.
 */
#include "UniversalSearch.h"
#include "AssistLogging.h"

#include "ThemeColors.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QMutex>
#include <QItemSelectionModel>
#include <QMutexLocker>
#include <QScreen>
#include <QSettings>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Sessions of several connections may store at the same time; each read-modify-write of
// the list must not lose the other's record.
QMutex s_recentMutex;

// A missing or unparsable value yields an empty array, so the first record starts a new list.
QJsonArray storedRecords(QSettings &store)
{
    return QJsonDocument::fromJson(store.value(UniversalSearch::recentItemsKey()).toByteArray()).array();
}

// The placeholder name is refused in any case, "Unknown" as well as "UNKNOWN".
bool isRealTable(const QString &tableName)
{
    return !tableName.isEmpty() && tableName.toLower() != QLatin1String("unknown");
}

// Only the field is lowered here: the query must arrive in lower case, as updateResults passes it,
// or it would miss.
bool contains(const QString &field, const QString &query)
{
    return field.toLower().contains(query);
}

// Section headers carry no item flags and fail here, as does an invalid index.
bool isRunnable(const QModelIndex &index)
{
    const Qt::ItemFlags flags = index.flags();
    return index.isValid() && (flags & Qt::ItemIsEnabled) && (flags & Qt::ItemIsSelectable);
}

} // namespace

// Becomes null by itself when the popup is destroyed, so instance() never returns a dangling
// pointer.
QPointer<UniversalSearch> UniversalSearch::s_instance;

// Puts a record at the front of the stored list. It touches no widget directly, so the caller may
// be on another thread than the GUI.
void UniversalSearch::addToRecent(QString firma, QString userId, QString program, QString tableName, int seriell,
                                  QString id, QString text)
{
    tableName = tableName.trimmed();
    // A record without a positive number or a real table is not stored; loadRecentItems applies
    // the same test when reading.
    if (seriell <= 0 || !isRealTable(tableName))
        return;

    {
        // Held from the reading to the sync below; a second writer in between would start from the
        // old list and overwrite this record.
        QMutexLocker lock(&s_recentMutex);
        QSettings store(settingsOrganization(), settingsApplication());
        QJsonArray items = storedRecords(store);
        // Runs backwards so that removing an entry does not shift those still to be checked. A
        // record opened again thus moves to the front instead of appearing twice.
        for (qsizetype i = items.size() - 1; i >= 0; --i) {
            const QJsonObject item = items.at(i).toObject();
            if (item.value(QLatin1String("tableName")).toString() == tableName
                && item.value(QLatin1String("seriell")).toInt() == seriell)
                items.removeAt(i);
        }

        QJsonObject record;
        record.insert(QLatin1String("firma"), firma.trimmed());
        record.insert(QLatin1String("userId"), userId.trimmed());
        record.insert(QLatin1String("program"), program.trimmed());
        record.insert(QLatin1String("tableName"), tableName);
        record.insert(QLatin1String("seriell"), seriell);
        record.insert(QLatin1String("id"), id.trimmed());
        record.insert(QLatin1String("text"), text.trimmed());
        record.insert(QLatin1String("timestamp"), QDateTime::currentDateTime().toString(Qt::ISODate));
        items.prepend(record);
        // New records go in at the front, so the ones cut off at the end are the oldest.
        while (items.size() > maxRecentItems)
            items.removeLast();

        store.setValue(recentItemsKey(), QJsonDocument(items).toJson(QJsonDocument::Compact));
        // Writes the list out while the lock is still held, so that the next writer's own
        // QSettings object starts from it.
        store.sync();
    }

    // The popup and its lists belong to the GUI thread; it is looked up there.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // Queued even when called on the GUI thread. Without a popup nothing more happens, since
        // showSearch reads the store anyway. In an open popup the rows change only with the next
        // updateResults.
        QMetaObject::invokeMethod(
            app,
            []() {
                if (UniversalSearch *search = instance())
                    search->loadRecentItems();
            },
            Qt::QueuedConnection);
    }
}

UniversalSearch::UniversalSearch(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    s_instance = this;
    setAttribute(Qt::WA_TranslucentBackground, false);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    setFixedWidth(500);
    setupUI();
    registerCommands();
    // The popup's own events would not tell it about clicks in other windows of the application;
    // the filter on the application object does.
    qApp->installEventFilter(this);
}

UniversalSearch::~UniversalSearch()
{
    // The application object may already be gone when the popup is destroyed late in the shutdown.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
    // If a newer popup has registered itself meanwhile, its entry must survive the end of this
    // one.
    if (s_instance == this)
        s_instance.clear();
}

UniversalSearch *UniversalSearch::instance()
{
    return s_instance.data();
}

void UniversalSearch::setupUI()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *container = new QWidget(this);
    container->setObjectName(QStringLiteral("searchContainer"));
    outer->addWidget(container);

    auto *column = new QVBoxLayout(container);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    m_searchEdit = new QLineEdit(container);
    m_searchEdit->setPlaceholderText(tr("Search..."));
    m_searchEdit->setMinimumHeight(40);
    // Lets eventFilter take the arrow keys and Return before the line edit handles them, so that
    // the list can be used while typing.
    m_searchEdit->installEventFilter(this);
    connect(m_searchEdit, &QLineEdit::textChanged, this, &UniversalSearch::onSearchTextChanged);
    column->addWidget(m_searchEdit);

    m_resultModel = new QStandardItemModel(this);
    m_resultView = new QListView(container);
    m_resultView->setModel(m_resultModel);
    m_resultView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_resultView->setSelectionMode(QAbstractItemView::SingleSelection);
    // A click on the list must not take the keyboard focus from the search field.
    m_resultView->setFocusPolicy(Qt::NoFocus);
    m_resultView->setMinimumHeight(200);
    m_resultView->setMaximumHeight(400);
    m_resultView->installEventFilter(this);
    connect(m_resultView, &QListView::activated, this, &UniversalSearch::onItemActivated);
    connect(m_resultView, &QListView::clicked, this, &UniversalSearch::onItemClicked);
    column->addWidget(m_resultView);

    auto *hint = new QLabel(tr("\u2191\u2193 Navigate  \u21b5 Open  Esc Close"), container);
    hint->setAlignment(Qt::AlignCenter);
    hint->setObjectName(QStringLiteral("hintLabel"));
    column->addWidget(hint);

    applyStyle();
}

// Called again on each showSearch, so a theme switched in the meantime takes effect at the next
// opening.
void UniversalSearch::applyStyle()
{
    const bool dark = ThemeColors::isDarkMode();
    const QString background = QLatin1String(dark ? "#2b2b2b" : "#ffffff");
    const QString border = QLatin1String(dark ? "#555555" : "#cccccc");
    const QString editBackground = QLatin1String(dark ? "#333333" : "#f7f7f7");
    const QString text = QLatin1String(dark ? "#f1f1f1" : "#000000");
    const QString selection = ThemeColors::selectionBackground().name();
    const QString hover = QLatin1String(dark ? "#3d3d3d" : "#e8e8e8");
    const QString hint = QLatin1String(dark ? "#888888" : "#666666");
    // The placeholders %1 to %7 follow the order of the arguments below, and several occur more
    // than once; a new colour belongs at the end.
    setStyleSheet(QStringLiteral("UniversalSearch { background-color: %1; border: 1px solid %2; border-radius: 8px; }"
                                 "#searchContainer { background-color: %1; border-radius: 8px; }"
                                 "QLineEdit { background-color: %3; color: %4; border: 1px solid %2; "
                                 "border-radius: 5px; padding: 8px 12px; font-size: 14px; }"
                                 "QLineEdit:focus { border-color: %5; }"
                                 "QListView { background-color: %1; color: %4; border: none; outline: none; }"
                                 "QListView::item { padding: 8px 12px; border-radius: 4px; margin: 2px 0px; }"
                                 "QListView::item:hover { background-color: %6; }"
                                 "QListView::item:selected { background-color: %5; color: #000000; }"
                                 "#hintLabel { color: %7; font-size: 11px; padding: 4px; }")
                      .arg(background, border, editBackground, text, selection, hover, hint));
}

// Clears first, so that a repeated call does not double the entries. The title is translated;
// receivers of commandRequested get the untranslated commandId.
void UniversalSearch::registerCommands()
{
    m_commandItems.clear();
    SearchResultItem toggle;
    toggle.type = SearchResultItem::Command;
    toggle.title = tr("Toggle Theme (Light/Dark)");
    toggle.commandId = QStringLiteral("toggle_theme");
    m_commandItems.append(toggle);
}

void UniversalSearch::setCompanyId(const QString &companyId)
{
    if (companyId == m_companyId)
        return;
    m_companyId = companyId;
    loadRecentItems();
}

// The program is the key: the first entry for it stays, and later ones with another text or module
// are ignored until clearNavigationItems.
void UniversalSearch::addNavigationItem(const QString &program, const QString &text, const QString &module,
                                        const QString &description)
{
    for (const SearchResultItem &item : std::as_const(m_navigationItems)) {
        if (item.program == program)
            return;
    }
    SearchResultItem item;
    item.type = SearchResultItem::Navigation;
    item.title = text;
    item.module = module;
    item.program = program;
    item.description = description;
    m_navigationItems.append(item);
}

void UniversalSearch::clearNavigationItems()
{
    // Rows already in the result model stay until the next updateResults.
    m_navigationItems.clear();
}

// Rebuilds the list in stored order, newest first. Without a company set, the records of every
// company are taken.
void UniversalSearch::loadRecentItems()
{
    m_recentItems.clear();
    QSettings store(settingsOrganization(), settingsApplication());
    // Records written by another settings object, on another thread, must be seen.
    store.sync();
    const QJsonArray records = storedRecords(store);
    for (const QJsonValue &value : records) {
        const QJsonObject record = value.toObject();
        // A missing or non-numeric value gives 0 and is sorted out by the check below.
        const int seriell = record.value(QLatin1String("seriell")).toInt();
        const QString tableName = record.value(QLatin1String("tableName")).toString().trimmed();
        if (seriell <= 0 || !isRealTable(tableName))
            continue;
        // A record of another company would open under the current one.
        if (!m_companyId.isEmpty() && record.value(QLatin1String("firma")).toString() != m_companyId)
            continue;
        SearchResultItem item;
        item.type = SearchResultItem::Recent;
        item.id = record.value(QLatin1String("id")).toString();
        item.title = record.value(QLatin1String("text")).toString();
        // Table "orders" with id "4711" gives "orders — 4711". The search covers this text too, so
        // typing a table name finds its records.
        item.subtitle = QStringLiteral("%1 \u2014 %2").arg(tableName, item.id);
        item.module = record.value(QLatin1String("module")).toString();
        item.program = record.value(QLatin1String("program")).toString();
        item.tableName = tableName;
        item.seriell = seriell;
        item.timestamp = QDateTime::fromString(record.value(QLatin1String("timestamp")).toString(), Qt::ISODate);
        m_recentItems.append(item);
    }
}

void UniversalSearch::showSearch()
{
    applyStyle();
    loadRecentItems();
    m_searchEdit->clear();
    // clear() reports a change only if there was text, so the list is rebuilt here in any case,
    // now with the freshly loaded records.
    updateResults(QString());
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Centred, with the top edge a third down: on a screen of 1920 by 1080 at the origin, the
        // 500 wide popup goes to 710, 360.
        move(area.left() + (area.width() - width()) / 2, area.top() + area.height() / 3);
    }
    show();
    raise();
    activateWindow();
    // Waits until control is back in the event loop, after the window has been shown and its
    // activation requested. With this as context, the call lapses if the popup is destroyed first.
    QTimer::singleShot(0, this, [this]() {
        m_searchEdit->setFocus();
        m_searchEdit->selectAll();
    });
}

void UniversalSearch::hideSearch()
{
    hide();
}

void UniversalSearch::clearResults()
{
    m_resultModel->clear();
}

void UniversalSearch::onSearchTextChanged(const QString &text)
{
    updateResults(text);
}

void UniversalSearch::addHeader(const QString &text)
{
    auto *header = new QStandardItem(text);
    // Without flags the row can be neither selected nor run; isRunnable tells headers from results
    // by this.
    header->setFlags(Qt::NoItemFlags);
    QFont font = header->font();
    font.setBold(true);
    font.setPointSize(9);
    header->setFont(font);
    header->setForeground(QColor(QLatin1String(ThemeColors::isDarkMode() ? "#888888" : "#666666")));
    m_resultModel->appendRow(header);
}

// Rebuilds all rows in the fixed order recent, navigation, commands. The limit maxResults covers
// the three together, so early sections can use up the places of later ones.
void UniversalSearch::updateResults(const QString &query)
{
    m_resultModel->clear();
    // Lowered once for all comparisons. Input of blanks alone becomes empty and shows everything,
    // like no input.
    const QString q = query.toLower().trimmed();
    int shown = 0;

    // Adds one section. Were maxResults 20, with 15 recent and 8 navigation matches, 15 and 5 rows
    // would appear and no command; headers do not count.
    const auto fill = [&](const QList<SearchResultItem> &items, const QString &header,
                          const auto &matches) {
        bool headed = false;
        for (const SearchResultItem &item : items) {
            if (shown >= maxResults)
                return;
            if (!q.isEmpty() && !matches(item))
                continue;
            // The header waits for the first match, so a section without matches leaves no empty
            // heading.
            if (!headed) {
                addHeader(header);
                headed = true;
            }
            addResultToModel(item);
            ++shown;
        }
    };
    fill(m_recentItems, tr("RECENT"), [&q](const SearchResultItem &item) {
        return contains(item.title, q) || contains(item.subtitle, q) || contains(item.id, q);
    });
    fill(m_navigationItems, tr("NAVIGATION"), [&q](const SearchResultItem &item) {
        return contains(item.title, q) || contains(item.module, q) || contains(item.program, q);
    });
    fill(m_commandItems, tr("COMMANDS"), [&q](const SearchResultItem &item) { return contains(item.title, q); });

    // The first row is a header whenever there are results, so the first runnable one is made
    // current and Return works at once. Without results no row is current.
    for (int row = 0; row < m_resultModel->rowCount(); ++row) {
        const QModelIndex index = m_resultModel->index(row, 0);
        if (isRunnable(index)) {
            m_resultView->setCurrentIndex(index);
            break;
        }
    }
    // Reckons 36 pixels per row, headers included, plus 50: 4 rows give 194, while 10 rows would
    // give 410 and are held at 400.
    m_resultView->setMinimumHeight(qMin(m_resultModel->rowCount() * 36 + 50, 400));
    adjustSize();
}

// Joins title, subtitle and module into one line, leaving out empty parts, and stores in roles
// what onItemActivated needs to run the row.
void UniversalSearch::addResultToModel(const SearchResultItem &item)
{
    QString text = item.title;
    if (!item.subtitle.isEmpty())
        text = QStringLiteral("%1  \u2014  %2").arg(item.title, item.subtitle);
    if (!item.module.isEmpty())
        text += QStringLiteral("  [%1]").arg(item.module);
    // Indexed by the item type, so the order here must stay in step with the type values of
    // SearchResultItem.
    static const char *const prefixes[] = {"\U0001F4C4 ", "\U0001F4C1 ", "\u26A1 "};
    if (item.type >= 0 && item.type <= 2)
        text.prepend(QString::fromUtf8(prefixes[item.type]));

    auto *row = new QStandardItem(text);
    row->setData(item.type, TypeRole);
    row->setData(item.id, IdRole);
    row->setData(item.program, ProgramRole);
    row->setData(item.commandId, CommandIdRole);
    row->setData(item.subtitle, SubtitleRole);
    row->setData(item.module, ModuleRole);
    row->setData(item.tableName, TableNameRole);
    row->setData(item.seriell, SeriellRole);
    m_resultModel->appendRow(row);
}

void UniversalSearch::onItemClicked(const QModelIndex &index)
{
    onItemActivated(index);
}

void UniversalSearch::onItemActivated(const QModelIndex &index)
{
    // Styles that activate on a single click send both signals for one click: run it once.
    if (!isVisible() || !isRunnable(index))
        return;
    // The model may be rebuilt later, so the item is copied out of the row before any signal goes
    // out. Title and module are not restored, as executeResult does not use them.
    SearchResultItem item;
    item.type = index.data(TypeRole).toInt();
    item.id = index.data(IdRole).toString();
    item.program = index.data(ProgramRole).toString();
    item.commandId = index.data(CommandIdRole).toString();
    item.subtitle = index.data(SubtitleRole).toString();
    item.tableName = index.data(TableNameRole).toString();
    item.seriell = index.data(SeriellRole).toInt();
    // Hidden before the signal goes out: a second report of the same click then fails the
    // visibility check above, and receivers act with the popup out of the way.
    hide();
    executeResult(item);
}

// Emits one signal according to the type; an unknown type does nothing.
void UniversalSearch::executeResult(const SearchResultItem &item)
{
    switch (item.type) {
    case SearchResultItem::Navigation:
        qCDebug(lcAssist) << "UniversalSearch: Navigation to:" << item.program;
        emit navigationRequested(item.program);
        break;
    case SearchResultItem::Command:
        qCDebug(lcAssist) << "UniversalSearch: Executing command:" << item.commandId;
        emit commandRequested(item.commandId);
        break;
    case SearchResultItem::Recent:
        qCDebug(lcAssist) << "UniversalSearch: Opening recent record:" << item.id << "program:" << item.program
                 << "table:" << item.tableName << "seriell:" << item.seriell;
        emit recentRecordSelected(item.program, item.tableName, item.seriell, item.id);
        break;
    default:
        break;
    }
}

// A header can be the current row after moving with the arrow keys; onItemActivated then refuses
// it and the popup stays open.
void UniversalSearch::runCurrentRow()
{
    const QModelIndex current = m_resultView->currentIndex();
    if (current.isValid())
        onItemActivated(current);
}

// Steps through the rows and wraps at both ends. Of 5 rows, Down from row 4 gives (4 + 1 + 5) % 5
// = 0, and Up from row 0 gives 4. Adding rows keeps the sum from going negative, provided that
// delta is no larger than the row count. Without a current row, Down begins at the first and Up at
// the last.
void UniversalSearch::moveCurrentRow(int delta)
{
    const int rows = m_resultModel->rowCount();
    if (rows == 0)
        return;
    const QModelIndex current = m_resultView->currentIndex();
    int row = 0;
    if (!current.isValid())
        row = delta < 0 ? rows - 1 : 0;
    else
        row = (current.row() + delta + rows) % rows;
    // Headers take part: the view itself refuses to make a disabled row current.
    m_resultView->selectionModel()->setCurrentIndex(m_resultModel->index(row, 0),
                                                    QItemSelectionModel::ClearAndSelect);
}

// Reached when the popup itself gets the key, and from eventFilter for the arrow keys typed in the
// search field.
void UniversalSearch::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        hide();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        runCurrentRow();
        return;
    case Qt::Key_Up:
        moveCurrentRow(-1);
        return;
    case Qt::Key_Down:
        moveCurrentRow(1);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// Serves the application, the search field and the result list at once. Returning true swallows
// the event; the base call lets it pass on to its target.
bool UniversalSearch::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);

    if (isVisible()) {
        if (type == QEvent::MouseButtonPress) {
            // The popup is a top-level window, so its geometry is in screen coordinates like the
            // click. A click outside hides it but still reaches the widget that was hit.
            const QPoint at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            if (!geometry().contains(at))
                hide();
            return QWidget::eventFilter(watched, event);
        }
        // Caught for whichever widget of the application has the focus and swallowed, so that one
        // Escape does not close something else as well.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            hide();
            return true;
        }
    }
    if (watched == m_searchEdit && type == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            keyPressEvent(key);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Without a current row, as after a search with no match, Return is left to the line
            // edit.
            if (m_resultView->currentIndex().isValid()) {
                runCurrentRow();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Closes the popup when the focus leaves it, but not when it only moves to one of its children.
void UniversalSearch::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    const QWidget *focus = QApplication::focusWidget();
    if (focus && isAncestorOf(focus))
        return;
    // The focus may be nowhere for a moment while it changes hands, so it is looked at again after
    // 100 ms, and only a popup still without it is hidden.
    QTimer::singleShot(100, this, [this]() {
        const QWidget *now = QApplication::focusWidget();
        if ((!now || !isAncestorOf(now)) && !m_searchEdit->hasFocus())
            hide();
    });
}
