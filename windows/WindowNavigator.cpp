/*
 * Keeps a tree of visible forms, grouped by module, in step with the running programs by polling
 * their handlers' form lists. A refresh first drops entries whose form was destroyed, then adds or
 * retitles the visible ones, then removes entries no longer seen and groups left empty, and last
 * rewrites the counts. The tree items, m_formItems, m_formGuards and m_moduleGroups describe the
 * same state and must change together. The timer runs only while the widget is visible. A click
 * hands back a stored address, which is looked up in the live lists before it is used.
 */
#include "WindowNavigator.h"

#include "FglForm.h"
#include "MainFrame.h"
#include "ScreenHandler.h"
#include "ThemeColors.h"

#include <QLabel>
#include <QPixmap>
#include <QSet>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

QHash<QString, QString> WindowNavigator::s_moduleNames;

namespace {

// The live form an entry names, found in the running programs' window lists; null once it
// has gone, so a stale entry never touches freed memory.
FglForm *liveForm(const void *pointer)
{
    if (!pointer)
        return nullptr;
    // The address is only compared, not dereferenced, until a guarded pointer in a handler's list
    // proves to hold the same one.
    for (ScreenHandler *handler : MainFrame::screenHandlerSnapshot()) {
        if (!handler)
            continue;
        for (const QPointer<FglForm> &form : handler->forms()) {
            if (form && form.data() == pointer)
                return form.data();
        }
    }
    return nullptr;
}

QString formTitleOf(const FglForm *form)
{
    if (!form->windowTitle().isEmpty())
        return form->windowTitle();
    if (!form->formName().isEmpty())
        return form->formName();
    return WindowNavigator::tr("Untitled");
}

} // namespace

WindowNavigator::WindowNavigator(QWidget *parent)
    : QWidget(parent)
{
    // The names must be in place before the first refresh, which groups forms by them, and the
    // tree must exist before anything is added to it. The timer is only prepared here; showEvent
    // starts it.
    initModuleNames();
    setupUI();
    applyStyles();
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(2000);
    connect(m_refreshTimer, &QTimer::timeout, this, &WindowNavigator::onRefreshTimer);
    refreshWindowList();
}

WindowNavigator::~WindowNavigator()
{
    m_refreshTimer->stop();
}

void WindowNavigator::initModuleNames()
{
    // The table is shared by all navigators, so later ones find it filled and leave it alone. Two
    // colours may give one name, and such forms would share a group because groups are keyed by
    // name.
    if (!s_moduleNames.isEmpty())
        return;
    static const char *const rows[][2] = {
        {"#a9687c", "Systemverwaltung"}, {"#7f6276", "Stammdaten"},     {"#647684", "Kommunikation"},
        {"#414e61", "Reports"},          {"#407778", "Schnittstellen"}, {"#557563", "Einkauf"},
        {"#dfc79d", "PPS"},              {"#a26935", "Verkauf"},        {"#8d4b42", "Personal"},
        {"#6a3332", "Finanzen"},         {"#544c47", "Agentur"},        {"#663399", "Stammdaten"},
        {"#FFB000", "Verkauf"},          {"#004D91", "DMS"}};
    for (const auto &row : rows)
        s_moduleNames.insert(QString::fromLatin1(row[0]), QString::fromUtf8(row[1]));
}

void WindowNavigator::setupUI()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new QLabel(tr("Open Windows"), this);
    // The object names are the selectors in applyStyles; a rename has to be made in both places.
    m_header->setObjectName(QStringLiteral("navigatorHeader"));
    layout->addWidget(m_header);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("navigatorTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setAnimated(true);
    m_tree->setIndentation(16);
    // onItemDoubleClicked toggles a group itself; with the tree's own toggle left on, the two
    // would cancel each other out.
    m_tree->setExpandsOnDoubleClick(false);
    m_tree->setAttribute(Qt::WA_MouseTracking);
    connect(m_tree, &QTreeWidget::itemClicked, this, &WindowNavigator::onItemClicked);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &WindowNavigator::onItemDoubleClicked);
    layout->addWidget(m_tree);
    setMinimumWidth(200);
    setMinimumHeight(150);
}

// The colours are read once, at the call, and fill %1 to %7 in the order of the arguments, not in
// the order the sheet uses them. A change of theme shows only after another call.
void WindowNavigator::applyStyles()
{
    setStyleSheet(QStringLiteral("WindowNavigator {   background-color: %1;}"
                                 "#navigatorHeader {   background-color: %6;   color: %2;   padding: 8px;   "
                                 "font-weight: bold;   border-bottom: 1px solid %7;}"
                                 "#navigatorTree {   background-color: %1;   color: %2;   border: none;   outline: none;}"
                                 "#navigatorTree::item {   padding: 4px 8px;   border-radius: 3px;   margin: 1px 4px;}"
                                 "#navigatorTree::item:hover {   background-color: %3;}"
                                 "#navigatorTree::item:selected {   background-color: %4;   color: %5;}"
                                 "#navigatorTree::branch {   background-color: transparent;}")
                      .arg(ThemeColors::backgroundColor().name(), ThemeColors::textColor().name(),
                           ThemeColors::treeViewHoverBackground().name(),
                           ThemeColors::treeViewSelectedBackground().name(), ThemeColors::treeViewSelectedText().name(),
                           ThemeColors::backgroundColorAlt().name(), ThemeColors::borderColor().name()));
}

QString WindowNavigator::getModuleColor(FglForm *form, ScreenHandler *handler)
{
    Q_UNUSED(handler);
    if (!form)
        return QString();
    const QString name = form->formName();
    struct Rule
    {
        bool prefix;
        const char *text;
        const char *colour;
    };
    static const Rule rules[] = {
        {true, "m_", "#a26935"},         {false, "verkauf", "#a26935"}, {true, "a_", "#7f6276"},
        {false, "stamm", "#7f6276"},     {false, "einkauf", "#557563"}, {false, "fibu", "#6a3332"},
        {false, "finanz", "#6a3332"},    {false, "lager", "#407778"},   {false, "report", "#414e61"},
        {false, "auswertung", "#414e61"}};
    // The first match wins, so the order of the rules matters. Prefixes are case-sensitive, the
    // other texts are not: "m_stamm" stops at "m_" and gets #a26935, while "M_Stamm" fails that
    // prefix and reaches "stamm" for #7f6276.
    for (const Rule &rule : rules) {
        const QString text = QString::fromLatin1(rule.text);
        const bool match = rule.prefix ? name.startsWith(text) : name.contains(text, Qt::CaseInsensitive);
        if (match)
            return QString::fromLatin1(rule.colour);
    }
    return QString();
}

QString WindowNavigator::getModuleForForm(FglForm *form, ScreenHandler *handler)
{
    const QString module = moduleNameForColour(getModuleColor(form, handler));
    if (!module.isEmpty())
        return module;
    if (handler && !handler->programName().isEmpty())
        return handler->programName();
    return tr("Other");
}

QString WindowNavigator::moduleNameForColour(const QString &colour)
{
    if (colour.isEmpty())
        return QString();
    // Two rows of the table are kept in capitals and the rest in small letters.
    for (auto it = s_moduleNames.cbegin(); it != s_moduleNames.cend(); ++it) {
        // A direct hash lookup is case-sensitive and would miss "#ffb000", as the key is
        // "#FFB000".
        if (it.key().compare(colour, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return QString();
}

// Finds the group by its plain name or creates it at the top level. The colour counts only at
// creation, so a later call with another colour keeps the first swatch.
QTreeWidgetItem *WindowNavigator::getModuleGroup(const QString &moduleName, const QString &colour)
{
    if (QTreeWidgetItem *group = m_moduleGroups.value(moduleName))
        return group;
    auto *group = new QTreeWidgetItem(0);
    group->setText(0, moduleName);
    // A heading cannot be selected, but clicks on it still arrive, so onItemClicked has to sort
    // them out.
    group->setFlags(group->flags() & ~Qt::ItemIsSelectable);
    if (!colour.isEmpty()) {
        QPixmap swatch(12, 12);
        swatch.fill(QColor::fromString(colour));
        group->setIcon(0, QIcon(swatch));
    }
    QFont font = group->font(0);
    font.setWeight(QFont::Weight(700));
    group->setFont(0, font);
    m_tree->addTopLevelItem(group);
    m_moduleGroups.insert(moduleName, group);
    return group;
}

void WindowNavigator::refreshWindowList()
{
    const QList<ScreenHandler *> handlers = MainFrame::screenHandlerSnapshot();
    // This pass must come before the handlers are walked. A new form can lie at the address of a
    // destroyed one; with the old entry still present it would merely be retitled and stay in the
    // old form's group. The dead key serves only for lookup.
    for (auto it = m_formGuards.begin(); it != m_formGuards.end();) {
        if (it.value()) {
            ++it;
            continue;
        }
        if (QTreeWidgetItem *entry = m_formItems.take(it.key())) {
            if (QTreeWidgetItem *parent = entry->parent())
                parent->removeChild(entry);
            delete entry;
        }
        it = m_formGuards.erase(it);
    }
    QSet<FglForm *> seen;
    for (ScreenHandler *handler : handlers) {
        if (!handler)
            continue;
        for (const QPointer<FglForm> &pointer : handler->forms()) {
            FglForm *form = pointer.data();
            if (!form || !form->isVisible())
                continue;
            seen.insert(form);
            const QString title = formTitleOf(form);
            // A known form gets only its title renewed. Its group was chosen when the entry was
            // created and does not follow a later change of form name.
            if (QTreeWidgetItem *entry = m_formItems.value(form)) {
                entry->setText(0, title);
                continue;
            }
            QTreeWidgetItem *group = getModuleGroup(getModuleForForm(form, handler), getModuleColor(form, handler));
            auto *entry = new QTreeWidgetItem(0);
            entry->setText(0, title);
            entry->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void *>(form)));
            entry->setData(0, Qt::UserRole + 1, QVariant::fromValue(static_cast<void *>(handler)));
            entry->setToolTip(0, tr("Click to activate, double-click to close"));
            group->addChild(entry);
            // A new entry opens its group even if the user had collapsed it; retitling an entry
            // does not.
            group->setExpanded(true);
            m_formItems.insert(form, entry);
            m_formGuards.insert(form, form);
        }
    }
    // What was not seen is hidden or no longer listed by a handler. Its guard goes with it, so
    // that both hashes keep the same keys; a form shown again later gets a fresh entry.
    for (auto it = m_formItems.begin(); it != m_formItems.end();) {
        if (seen.contains(it.key())) {
            ++it;
            continue;
        }
        if (QTreeWidgetItem *parent = it.value()->parent()) {
            parent->removeChild(it.value());
            delete it.value();
        }
        m_formGuards.remove(it.key());
        it = m_formItems.erase(it);
    }
    // Runs after the entries are removed, since only then are the child counts final. The group is
    // taken out of the tree before it is deleted, and its hash entry goes too, so getModuleGroup
    // cannot return a dangling item.
    for (auto it = m_moduleGroups.begin(); it != m_moduleGroups.end();) {
        if (it.value()->childCount() > 0) {
            ++it;
            continue;
        }
        delete m_tree->takeTopLevelItem(m_tree->indexOfTopLevelItem(it.value()));
        it = m_moduleGroups.erase(it);
    }
    updateModuleCounts();
}

void WindowNavigator::updateModuleCounts()
{
    // The text is built from the hash key, not from the text on display, so counts do not pile up:
    // "Verkauf" with three children reads "Verkauf (3)" after any number of refreshes.
    for (auto it = m_moduleGroups.constBegin(); it != m_moduleGroups.constEnd(); ++it)
        it.value()->setText(0, QStringLiteral("%1 (%2)").arg(it.key()).arg(it.value()->childCount()));
}

void WindowNavigator::setAutoRefresh(int milliseconds)
{
    m_autoRefreshMs = milliseconds;
    applyAutoRefresh();
}

void WindowNavigator::applyAutoRefresh()
{
    // An interval below 1 switches polling off. While the widget is hidden the interval is only
    // remembered, and showEvent comes back here to apply it.
    if (m_autoRefreshMs < 1 || !isVisible()) {
        m_refreshTimer->stop();
        return;
    }
    m_refreshTimer->setInterval(m_autoRefreshMs);
    if (!m_refreshTimer->isActive())
        m_refreshTimer->start();
}

// Setting the current item does not emit itemClicked, so this cannot loop back into activating the
// form. A form without an entry leaves the selection as it is.
void WindowNavigator::onWindowActivated(FglForm *form)
{
    if (QTreeWidgetItem *entry = m_formItems.value(form))
        m_tree->setCurrentItem(entry);
}

void WindowNavigator::onWindowClosed(FglForm *form)
{
    Q_UNUSED(form);
    // The list is rebuilt from the handlers instead of removing this one form. If it is still
    // visible and listed at this moment, its entry stays until a later refresh.
    refreshWindowList();
}

void WindowNavigator::onItemClicked(QTreeWidgetItem *item, int column)
{
    Q_UNUSED(column);
    // An item without a parent is a group heading and has no form to activate.
    if (!item || !item->parent())
        return;
    // The form may have closed since the last refresh; the click then does nothing and the entry
    // waits for the next refresh.
    FglForm *form = liveForm(item->data(0, Qt::UserRole).value<void *>());
    if (!form)
        return;
    form->raise();
    form->activateWindow();
    form->setFocus(Qt::OtherFocusReason);
    emit windowActivateRequested(form);
}

void WindowNavigator::onItemDoubleClicked(QTreeWidgetItem *item, int column)
{
    if (!item)
        return;
    if (!item->parent()) {
        item->setExpanded(!item->isExpanded());
        return;
    }
    onItemClicked(item, column);
}

void WindowNavigator::onRefreshTimer()
{
    refreshWindowList();
}

void WindowNavigator::onCloseButtonClicked()
{
}

void WindowNavigator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyAutoRefresh();
}

void WindowNavigator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Stopped directly instead of through applyAutoRefresh, because a minimized window gets a hide
    // event while isVisible() can still be true.
    m_refreshTimer->stop();
}
