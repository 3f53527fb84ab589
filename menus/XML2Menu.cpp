/*
 * Walks a start-menu document recursively and fills either a tree widget or a menu bar from it.
 * readXML picks the view from the local settings; each program goes into one list and its exec
 * string into a second list at the same index, and execAction uses that index to turn a double
 * click or a triggered action into sendMenuCommand. saveExpanded writes the tree's expansion
 * states and applyExpandedFromSettings puts them back. Both need the key from currentSettingsKey,
 * so the form must be set and the tree built before either has an effect.
 */
#include "XML2Menu.h"

#include "FglForm.h"
#include "Trace.h"
#include "ScreenHandler.h"
#include "Settings.h"
#include "ThemeColors.h"
#include "followTheme.h"
#include "UniversalSearch.h"

#include <QAction>
#include <QApplication>
#include <QDomElement>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>

namespace {

const QString groupTag = QStringLiteral("StartMenuGroup");
const QString commandTag = QStringLiteral("StartMenuCommand");

// Just the value "2" turns remembering off; any other value, an empty one included, leaves it on.
bool rememberingOff()
{
    return TESK::readSettingsFromLocalIni(QString(), QStringLiteral("rememberMainMenu")) == QLatin1String("2");
}

// The captions from the top group down to the item's own, joined with "/".
QString groupPath(const QTreeWidgetItem *item)
{
    QStringList parts;
    for (const QTreeWidgetItem *at = item; at; at = at->parent())
        parts.prepend(at->text(0));
    return parts.join(QLatin1Char('/'));
}

// Drops empty parts, so "/Sales//Orders/" and "Sales/Orders" give the same key. Restoring cleans
// both the stored keys and the paths it looks up, so the two sides still match.
QString cleanedPath(const QString &path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

// Top groups are level 1, so states are gathered for three levels, the depth
// applyExpandedFromSettings restores; change both together. An open group Orders inside Sales
// gives "Sales/Orders/setAutoExpanded" with the value "1". Siblings with the same caption share
// one key, and the last one visited sets it.
void collectExpansion(const QTreeWidgetItem *item, int level, QHash<QString, QString> *keys)
{
    if (level > 3)
        return;
    if (item->childCount() > 0)
        keys->insert(groupPath(item) + QStringLiteral("/setAutoExpanded"),
                     item->isExpanded() ? QStringLiteral("1") : QStringLiteral("0"));
    for (int i = 0; i < item->childCount(); ++i)
        collectExpansion(item->child(i), level + 1, keys);
}

} // namespace

XML2Menu::XML2Menu(QString viewName, QString formName)
    : QWidget(nullptr)
    , m_viewName(viewName)
    , m_formName(formName)
{
    TESK::trace("XML2Menu", "XML2Menu", "QString viewName, QString formName");
}

XML2Menu::~XML2Menu() = default;

// Until a form is set the settings key is empty, and the expansion states are neither saved nor
// restored.
void XML2Menu::setForm(FglForm *form)
{
    m_form = form;
}

// The view name given to the constructor decides here, not the setting readXML reads. The result
// is null until that view has been built.
QWidget *XML2Menu::getMenu() const
{
    if (m_viewName == QLatin1String("tree"))
        return m_tree;
    if (m_viewName == QLatin1String("menu"))
        return m_menuBar;
    return nullptr;
}

// The handler's firma() comes first and windowCompanyId() is used when it is empty. m_form turns
// null by itself when the form is destroyed, which gives an empty key here instead of a dangling
// access.
QString XML2Menu::currentSettingsKey() const
{
    ScreenHandler *handler = m_form ? m_form->screenHandler() : nullptr;
    if (!handler)
        return QString();
    const QString company = !handler->firma().isEmpty() ? handler->firma() : handler->windowCompanyId();
    return TESK::menuTreeSettingsGroup(company, m_formName);
}

int XML2Menu::readXML(const QDomDocument &doc)
{
    TESK::trace("XML2Menu", "readXML", "const QDomDocument& doc");
    // The entries of an earlier document go first, because the builders add one for each program
    // they meet.
    if (UniversalSearch *search = UniversalSearch::instance())
        search->clearNavigationItems();
    QString view = TESK::readSettingsFromLocalIni(QString(), QStringLiteral("startMenuPosition"));
    // Both "-1" and an empty value count as no choice and give the tree. Any other unknown value
    // matches neither branch below and ends in -1 with nothing built.
    if (view == QLatin1String("-1") || view.isEmpty())
        view = QStringLiteral("tree");
    if (view == QLatin1String("tree")) {
        m_tree = new QTreeWidget;
        const QFont font = QApplication::font();
        m_tree->setFont(font);
        m_tree->setMinimumSize(250, 200);
        m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
        m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_tree->header()->hide();
        QTreeWidget *tree = m_tree;
        // The lambda copies the tree pointer and the font, so it uses no local of readXML when it
        // runs later. One arg() call fills all seven places in a single pass, so a font family
        // that contained "%1" would not be replaced again.
        followTheme(m_tree, [tree, font] {
            tree->setStyleSheet(
                QStringLiteral(
                    "QTreeWidget { border: none; outline: none; margin-top: 2px; background-color: %1; color: %2; "
                    "font-family: '%6'; font-size: %7pt; } QTreeView::item:selected { background-color: %3; color: %4; } "
                    "QTreeView::item:hover:!selected { background-color: %5; } QTreeView::branch:selected { "
                    "background-color: %3; } QTreeView::branch:has-children:!has-siblings:closed:selected, "
                    "QTreeView::branch:closed:has-children:has-siblings:selected { border-image: none; image: "
                    "url(:/pics/svg/branch-closed-black.svg); } QTreeView::branch:open:has-children:!has-siblings:selected, "
                    "QTreeView::branch:open:has-children:has-siblings:selected { border-image: none; image: "
                    "url(:/pics/svg/branch-open-black.svg); }")
                    .arg(ThemeColors::treeViewBackground().name(), ThemeColors::textColor().name(),
                         ThemeColors::treeViewSelectedBackground().name(), ThemeColors::treeViewSelectedText().name(),
                         ThemeColors::treeViewHoverBackground().name(), font.family(), QString::number(font.pointSize())));
        });
        createTreeMenu(doc);
        connect(m_tree, SIGNAL(itemDoubleClicked(QTreeWidgetItem*,int)), this, SLOT(execAction()));
        // Opening and closing share one slot, since it saves the state of the whole tree and needs
        // no item.
        connect(m_tree, SIGNAL(itemExpanded(QTreeWidgetItem*)), this, SLOT(saveExpanded()));
        connect(m_tree, SIGNAL(itemCollapsed(QTreeWidgetItem*)), this, SLOT(saveExpanded()));
        return 1;
    }
    if (view == QLatin1String("menu")) {
        m_menuBar = new QMenuBar;
        createActionMenu(doc);
        return 1;
    }
    return -1;
}

void XML2Menu::createTreeMenu(const QDomNode &node)
{
    buildTree(node, nullptr);
}

// Elements that are neither group nor program add no item but are still descended into with the
// same group. That is how the document's root element is passed through: with Orders in Sales
// under the root, Sales lands at the top of the tree and Orders below it.
void XML2Menu::buildTree(const QDomNode &node, QTreeWidgetItem *group)
{
    for (QDomElement element = node.firstChildElement(); !element.isNull(); element = element.nextSiblingElement()) {
        QTreeWidgetItem *inner = group;
        const QString caption = element.attribute(QStringLiteral("text"));
        if (element.tagName() == groupTag) {
            inner = group ? new QTreeWidgetItem(group, {caption}) : new QTreeWidgetItem(m_tree, {caption});
        } else if (element.tagName() == commandTag) {
            // A program outside every group stands at the top of the tree.
            auto *item = group ? new QTreeWidgetItem(group, {caption}) : new QTreeWidgetItem(m_tree, {caption});
            item->setData(0, Qt::ToolTipRole, caption);
            const QString exec = element.attribute(QStringLiteral("exec"));
            // Both lists must grow together, as execAction pairs them by index.
            m_commandItems.append(item);
            m_commandExecs.append(exec);
            if (UniversalSearch *search = UniversalSearch::instance())
                search->addNavigationItem(exec, caption, group ? group->text(0) : QString(), QString());
        }
        buildTree(element, inner);
    }
}

void XML2Menu::createActionMenu(const QDomNode &node)
{
    buildMenu(node, nullptr);
}

void XML2Menu::buildMenu(const QDomNode &node, QMenu *group)
{
    for (QDomElement element = node.firstChildElement(); !element.isNull(); element = element.nextSiblingElement()) {
        QMenu *inner = group;
        const QString caption = element.attribute(QStringLiteral("text"));
        if (element.tagName() == groupTag) {
            // The leading ampersand makes the caption's first character its keyboard mnemonic.
            inner = new QMenu(QLatin1Char('&') + caption);
            if (group)
                group->addMenu(inner);
            else
                m_menuBar->addMenu(inner);
        } else if (element.tagName() == commandTag) {
            auto *action = new QAction(QLatin1Char('&') + caption, this);
            // A program outside every group goes straight into the menu bar.
            if (group)
                group->addAction(action);
            else
                m_menuBar->addAction(action);
            connect(action, SIGNAL(triggered()), this, SLOT(execAction()));
            const QString exec = element.attribute(QStringLiteral("exec"));
            m_commandActions.append(action);
            m_actionExecs.append(exec);
            // The group's title carries the ampersand added above, so "&Sales" is handed to the
            // search as "Sales".
            if (UniversalSearch *search = UniversalSearch::instance())
                search->addNavigationItem(exec, caption, group ? QString(group->title()).remove(QLatin1Char('&')) : QString(),
                                          QString());
        }
        buildMenu(element, inner);
    }
}

void XML2Menu::outputTree(const QDomNode &node)
{
    TESK::trace("XML2Menu", "outputTree", "const QDomNode& node");
    buildPlain(node, nullptr, nullptr);
}

// Adds to the view readXML has already built and does nothing without it. Unlike buildTree and
// buildMenu it sets no mnemonics or tool tips and leaves the universal search alone.
void XML2Menu::buildPlain(const QDomNode &node, QTreeWidgetItem *treeGroup, QMenu *menuGroup)
{
    const bool tree = m_viewName == QLatin1String("tree");
    if ((tree && !m_tree) || (!tree && !m_menuBar))
        return;
    for (QDomElement element = node.firstChildElement(); !element.isNull(); element = element.nextSiblingElement()) {
        QTreeWidgetItem *innerItem = treeGroup;
        QMenu *innerMenu = menuGroup;
        const QString caption = element.attribute(QStringLiteral("text"));
        const bool isGroup = element.tagName() == groupTag;
        if (isGroup || element.tagName() == commandTag) {
            if (tree) {
                auto *item = treeGroup ? new QTreeWidgetItem(treeGroup, {caption}) : new QTreeWidgetItem(m_tree, {caption});
                if (isGroup) {
                    innerItem = item;
                } else {
                    m_commandItems.append(item);
                    m_commandExecs.append(element.attribute(QStringLiteral("exec")));
                }
            } else if (isGroup) {
                innerMenu = new QMenu(caption);
                if (menuGroup)
                    menuGroup->addMenu(innerMenu);
                else
                    m_menuBar->addMenu(innerMenu);
            } else {
                auto *action = new QAction(caption, this);
                if (menuGroup)
                    menuGroup->addAction(action);
                else
                    m_menuBar->addAction(action);
                // Tree programs need no connection here: the double-click connection made in
                // readXML covers the whole tree.
                connect(action, SIGNAL(triggered()), this, SLOT(execAction()));
                m_commandActions.append(action);
                m_actionExecs.append(element.attribute(QStringLiteral("exec")));
            }
        }
        buildPlain(element, innerItem, innerMenu);
    }
}

// Works from the signal's sender, so a plain call outside a signal emits nothing.
void XML2Menu::execAction()
{
    QObject *origin = sender();
    if (origin && origin->inherits("QAction")) {
        for (int i = 0; i < m_commandActions.size(); ++i) {
            if (m_commandActions.at(i) == origin)
                emit sendMenuCommand(m_actionExecs.at(i));
        }
    } else if (origin && origin->inherits("QTreeWidget")) {
        // Groups are not in m_commandItems, so a double click on one sends no command.
        QTreeWidgetItem *current = static_cast<QTreeWidget *>(origin)->currentItem();
        for (int i = 0; i < m_commandItems.size(); ++i) {
            if (m_commandItems.at(i) == current)
                emit sendMenuCommand(m_commandExecs.at(i));
        }
    }
}

// Gathers the whole tree's states at each change. A tree that is not visible is skipped, so
// changes made before it is shown are not stored.
void XML2Menu::saveExpanded()
{
    const QString group = currentSettingsKey();
    if (m_applyingExpansion || rememberingOff() || group.isEmpty() || !m_tree || !m_tree->isVisible())
        return;
    QHash<QString, QString> keys;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        collectExpansion(m_tree->topLevelItem(i), 1, &keys);
    TESK::replaceSettingsKeysWith(group, QStringLiteral("setAutoExpanded"), keys);
}

void XML2Menu::applyExpandedFromSettings()
{
    const QString group = currentSettingsKey();
    if (m_viewName != QLatin1String("tree") || !m_tree || rememberingOff() || group.isEmpty())
        return;
    const QHash<QString, QString> stored = TESK::readSettingsGroupFromIni(group);
    QHash<QString, QString> byPath;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        byPath.insert(cleanedPath(it.key()), it.value());
    auto expandedIn = [&byPath](const QTreeWidgetItem *item) {
        // A group without a stored entry yields an empty string, which toInt() reads as 0, so it
        // is closed.
        return byPath.value(cleanedPath(groupPath(item) + QStringLiteral("/setAutoExpanded"))).toInt() != 0;
    };
    // setExpanded() emits the signals that lead straight back into saveExpanded. Without the flag,
    // a half-restored tree could be written over the stored states.
    m_applyingExpansion = true;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = m_tree->topLevelItem(i);
        if (top->childCount() == 0)
            continue;
        top->setExpanded(expandedIn(top));
        for (int j = 0; j < top->childCount(); ++j) {
            QTreeWidgetItem *second = top->child(j);
            second->setExpanded(expandedIn(second));
            // This is the third and last level restored; deeper groups keep the state they have.
            for (int k = 0; k < second->childCount(); ++k)
                second->child(k)->setExpanded(expandedIn(second->child(k)));
        }
    }
    m_applyingExpansion = false;
}
