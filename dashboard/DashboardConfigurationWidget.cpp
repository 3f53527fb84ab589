/*
 * Lists the entries a dashboard has not subscribed to, sorted, filterable and checkable, and
 * subscribes the checked ones when the window hides. addItem() records title, icon and run text by
 * name; these records outlive the list row and serve both a later return to the list and the final
 * posting. Hiding the window runs hideEvent() and from there saveSettings(), unless
 * closeWithoutSave() is at work. setDashboard() must have bound a view with a screen handler
 * before that, or nothing is subscribed.
 */
#include "DashboardConfigurationWidget.h"
#include "DashboardLogging.h"

#include "BackgroundClient.h"
#include "ButtonStyle.h"
#include "DashboardSlots.h"
#include "DashboardView.h"
#include "SVGRenderer.h"
#include "HandlerCall.h"
#include "ScreenHandler.h"
#include "ThemeColors.h"
#include "ThemeManager.h"

#include <QCollator>
#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QJsonObject>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

// Scans for the first greater entry, so the list must already be in this order. An entry that
// compares equal to others goes after them. The list takes ownership of the item.
void insertSorted(QListWidget *list, QListWidgetItem *item)
{
    // The C locale's collator compares code points only, without the numeric mode.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits compare as numbers: "Item 2" comes before "Item 10".
    collator.setNumericMode(true);
    const QString text = item->text();
    for (int row = 0; row < list->count(); ++row) {
        if (collator.compare(list->item(row)->text(), text) > 0) {
            list->insertItem(row, item);
            return;
        }
    }
    list->addItem(item);
}

DashboardConfigurationWidget::DashboardConfigurationWidget()
    : QWidget(nullptr)
{
    m_listWidget = new QListWidget(this);
    m_listWidget->setIconSize(QSize(28, 28));
    m_listWidget->setAlternatingRowColors(true);
    m_listWidget->setTextElideMode(Qt::ElideNone);
    m_listWidget->setWordWrap(true);
    m_listWidget->setResizeMode(QListView::Adjust);
    // The filter, the buttons and the theme's sheets wait for the first show: most dashboards
    // never open their catalogue, and building and styling it cost each dashboard as much as
    // tens of tiles.
    connect(ThemeManager::instance(), &ThemeManager::themeChanged, this, &DashboardConfigurationWidget::applyStyle);
    m_closingWithoutSave = false;
    // Checking an entry also selects it.
    connect(m_listWidget, &QListWidget::itemChanged, m_listWidget,
            [this](QListWidgetItem *entry) { m_listWidget->setCurrentItem(entry); });
}

// Builds the controls if needed, so a caller gets a real field even before the first show; the two
// button getters do the same.
QLineEdit *DashboardConfigurationWidget::filterEdit()
{
    createWidget();
    return m_filterEdit;
}

QPushButton *DashboardConfigurationWidget::okButton()
{
    createWidget();
    return m_okButton;
}

QPushButton *DashboardConfigurationWidget::cancelButton()
{
    createWidget();
    return m_cancelButton;
}

void DashboardConfigurationWidget::setVisible(bool visible)
{
    // show() comes through here as well, so the controls exist and are styled before the window
    // appears.
    if (visible)
        createWidget();
    QWidget::setVisible(visible);
}

void DashboardConfigurationWidget::createWidget()
{
    // The filter field doubles as the mark that the controls are built; a second run would add a
    // second set. applyStyle() relies on the same mark.
    if (m_filterEdit)
        return;
    m_filterEdit = new QLineEdit(this);
    m_filterEdit->setPlaceholderText(QStringLiteral("Filter..."));
    m_filterEdit->setClearButtonEnabled(true);
    connect(m_filterEdit, &QLineEdit::textChanged, this, &DashboardConfigurationWidget::filterItems);

    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setShortcut(QKeySequence(Qt::Key_F12));
    ButtonStyle::applyStyle(m_okButton, ButtonStyle::Ok, QStringLiteral(":pics/svg/ok_F12.svg"), 140);
    // OK only closes the window. The saving hangs on the hide event that follows, so closing by
    // the window frame saves too.
    connect(m_okButton, &QPushButton::clicked, this, &QWidget::close);

    m_cancelButton = new QPushButton(QStringLiteral("Abbruch"), this);
    m_cancelButton->setShortcut(QKeySequence(Qt::Key_Escape));
    ButtonStyle::applyStyle(m_cancelButton, ButtonStyle::Cancel, QStringLiteral(":pics/svg/escape.svg"), 140);
    connect(m_cancelButton, &QPushButton::clicked, this, &DashboardConfigurationWidget::closeWithoutSave);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_filterEdit);
    layout->addWidget(m_listWidget);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    resize(500, 550);
    // Changing the window flags hides a visible widget, which would set off the saving in
    // hideEvent(). Here this comes before the first show.
    setWindowFlags(Qt::WindowStaysOnTopHint);
    applyStyle();
}

void DashboardConfigurationWidget::applyStyle()
{
    // A theme change before the controls exist needs no work: createWidget() ends with this call
    // and reads the colours of that moment.
    if (!m_filterEdit)
        return;
    const QString dialog = ThemeColors::dialogBackground().name();
    const QString text = ThemeColors::textColor().name();
    const QString border = ThemeColors::borderColor().name();
    m_filterEdit->setStyleSheet(QStringLiteral("QLineEdit {   background-color: %1;   color: %2;   border: 1px solid %3;"
                                               "   border-radius: 4px;   padding: 4px 8px; }")
                                    .arg(dialog, text, border));
    // This rule reaches the child widgets too; the filter field and the list override it with
    // sheets of their own.
    setStyleSheet(QStringLiteral("QWidget { background-color: %1; }").arg(dialog));

    m_listWidget->setStyleSheet(
        QStringLiteral(
            "QListWidget {   background-color: %1;   color: %2;   border: 1px solid %3;   border-radius: 4px;"
            "   padding: 4px; }QListWidget::item {   padding: 2px 4px;   border-radius: 3px;   margin: 0px; }"
            "QListWidget::item:hover, QListWidget::item:alternate:hover {   background-color: %4; }"
            "QListWidget::item:selected, QListWidget::item:alternate:selected {   background-color: %5;   color: %6; }"
            "QListWidget::item:alternate {   background-color: %7; }QListWidget::indicator {   width: 16px;"
            "   height: 16px; }QListWidget::indicator:unchecked {   border: 1px solid %3;   border-radius: 3px;"
            "   background-color: transparent; }QListWidget::indicator:checked {   border: none;"
            "   background-color: transparent;   image: url(:/pics/svg/checkmark_white.svg); }")
            .arg(dialog, text, border, ThemeColors::treeViewHoverBackground().name(),
                 ThemeColors::selectionBackground().name(), ThemeColors::selectionText().name(),
                 ThemeColors::tableAlternateRow().name()));
}

DashboardConfigurationWidget::~DashboardConfigurationWidget() = default;

DashboardView *DashboardConfigurationWidget::dashboard() const
{
    return m_view.data();
}

void DashboardConfigurationWidget::setDashboard(DashboardView *view)
{
    m_view = view;
    // With null the last context type stays and still appears in the messages of saveSettings(),
    // which then subscribes nothing.
    if (!view)
        return;
    m_contextType = view->contextType();
    m_firma = view->company();
    m_db = view->database();
}

// The entry belongs to no list yet: the caller must insert it, as addItem() does through
// insertSorted(), or delete it.
QListWidgetItem *DashboardConfigurationWidget::makeEntry(const QString &name, const QString &title,
                                                         const QString &icon) const
{
    auto *entry = new QListWidgetItem(title);
    const QString svg = QStringLiteral(":/pics/dashboard/%1.svg").arg(icon);
    if (QFile::exists(svg)) {
        // Drawn at 40 by 40 and scaled down smoothly to the 28 pixels of the list's icon size. An
        // SVG that yields no image leaves the entry without an icon; the PNG is used only when the
        // SVG file does not exist.
        SVGRenderer renderer(svg, QSize(40, 40));
        const QPixmap image = renderer.getImage();
        if (!image.isNull() && image.width() > 0)
            entry->setIcon(QIcon(image.scaled(28, 28, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    } else {
        entry->setIcon(QIcon(QStringLiteral(":pics/dashboard/small_%1.png").arg(icon)));
    }
    entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
    // The box appears only once a check state is set; the checkable flag alone draws none. As the
    // entry is in no list yet, this sends no itemChanged.
    entry->setCheckState(Qt::Unchecked);
    // The title is just the visible text; addItem() and saveSettings() identify an entry by the
    // name stored here.
    entry->setData(nameRole, name);
    return entry;
}

void DashboardConfigurationWidget::addItem(QString name, QString title, QString icon, QString runtxt, bool subscribed)
{
    qCDebug(lcDashboard) << "adding item to config widget:" << name << "subscribed:" << (subscribed ? "true" : "false");
    if (name.isEmpty() || name == QLatin1String("WIDGETS"))
        return;
    // A known name keeps its first title, icon and run text, and those passed now are ignored. If
    // it is not subscribed and its row is gone, as after saveSettings() took it out, it is listed
    // again.
    if (m_titles.contains(name)) {
        if (subscribed)
            return;
        for (int row = 0; row < m_listWidget->count(); ++row) {
            if (m_listWidget->item(row)->data(nameRole).toString() == name)
                return;
        }
        insertSorted(m_listWidget, makeEntry(name, m_titles.value(name), m_icons.value(name)));
        return;
    }
    // Recorded for subscribed entries too, so that a later call with subscribed false can list
    // them.
    m_titles.insert(name, title);
    m_icons.insert(name, icon);
    m_runtxts.insert(name, runtxt);
    if (!subscribed)
        insertSorted(m_listWidget, makeEntry(name, title, icon));
}

void DashboardConfigurationWidget::filterItems(const QString &text)
{
    for (int row = 0; row < m_listWidget->count(); ++row) {
        QListWidgetItem *entry = m_listWidget->item(row);
        // Clearing the filter shows all rows again, since an empty text is contained in every
        // title. Hidden rows keep their check mark, and saveSettings() still subscribes them.
        entry->setHidden(!entry->text().contains(text, Qt::CaseInsensitive));
    }
}

void DashboardConfigurationWidget::closeWithoutSave()
{
    // hideEvent() runs inside close(), so the flag must be set around that call, and cleared
    // afterwards for the next OK to save again.
    m_closingWithoutSave = true;
    close();
    m_closingWithoutSave = false;
    // The rows stay for the next opening; without this a cancelled choice would be subscribed by a
    // later OK.
    for (int row = 0; row < m_listWidget->count(); ++row)
        m_listWidget->item(row)->setCheckState(Qt::Unchecked);
}

void DashboardConfigurationWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_closingWithoutSave)
        return;
    saveSettings();
    // Comes after the checked rows were posted and removed, but also when none was checked or no
    // handler was found.
    emit updateItems();
}

void DashboardConfigurationWidget::saveSettings()
{
    const QByteArray context = m_contextType.toUtf8();
    fprintf(stderr, "DEBUG saveSettings: called, m_listWidget->count()=%d contextType=%s\n", m_listWidget->count(),
            context.constData());
    DashboardView *view = m_view.data();
    ScreenHandler *handler = view ? view->owningScreenHandler() : nullptr;
    // Returns before the list is touched, so the rows and their check marks remain.
    if (!handler) {
        fprintf(stderr, "DEBUG saveSettings: NO MATCHING DASHBOARD FOUND for contextType=%s\n", context.constData());
        return;
    }
    const QString company = view->company();
    const QString database = view->database();
    fprintf(stderr, "DEBUG saveSettings: using mandant=%s firma=%s contextType=%s\n", company.toUtf8().constData(),
            database.toUtf8().constData(), context.constData());
    int row = 0;
    // The row number advances only past unchecked entries, because taking one out moves the next
    // into its place. With A and B checked in A, B, C, both are taken at row 0; then C is passed
    // over and the loop ends at row 1 with one entry left.
    while (row < m_listWidget->count()) {
        QListWidgetItem *entry = m_listWidget->item(row);
        if (entry->checkState() != Qt::Checked) {
            ++row;
            continue;
        }
        const QString name = entry->data(nameRole).toString();
        fprintf(stderr, "DEBUG saveSettings: CHECKED item=%s, subscribing\n", name.toUtf8().constData());
        const QJsonObject params{{QStringLiteral("widget"), name},
                                 {QStringLiteral("firma"), company},
                                 {QStringLiteral("db"), database},
                                 {QStringLiteral("action"), QStringLiteral("SUBSCRIBE")}};
        // The request id is derived from the name: an entry "sales" is sent as "sub_sales".
        const QString request =
            BackgroundClient::requestElement(QStringLiteral("dashboard_subscribe"), QStringLiteral("sub_") + name, params);
        HandlerCall::post(handler, DashboardSlots::sendBackgroundRequest,
                          Q_ARG(QString, request));
        // Icon, title and run text come from the records of addItem(), because the row itself does
        // not hold the icon's name or the run text.
        HandlerCall::post(handler, DashboardSlots::addDashboardItem, Q_ARG(QString, name),
                          Q_ARG(QString, m_icons.value(name)), Q_ARG(QString, m_titles.value(name)),
                          Q_ARG(QString, m_runtxts.value(name)), Q_ARG(bool, true), Q_ARG(QString, QString()),
                          Q_ARG(QString, QString()), Q_ARG(QString, QString()));
        // takeItem() ends the list's ownership, so the entry must be deleted here. Its records
        // stay, which lets addItem() list it again.
        delete m_listWidget->takeItem(row);
    }
}
