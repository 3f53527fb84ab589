#pragma once

#include <QDomDocument>
#include <QDomNode>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class FglForm;
class QAction;
class QMenu;
class QMenuBar;
class QTreeWidget;
class QTreeWidgetItem;

// Builds the start menu of a form from a start-menu document: a tree of groups and programs
// (which remembers per company and form which groups were open) or a menu bar. Choosing a
// program emits sendMenuCommand with its name.
class XML2Menu : public QWidget
{
    Q_OBJECT

public:
    XML2Menu(QString viewName, QString formName);
    ~XML2Menu() override;

    void setForm(FglForm *form);
    // 1 when a view was built, -1 when the local setting names neither view.
    int readXML(const QDomDocument &doc);
    QWidget *getMenu() const;
    void applyExpandedFromSettings();
    // The settings group of the expansion states; empty without a company.
    QString currentSettingsKey() const;

    void createTreeMenu(const QDomNode &node);
    void createActionMenu(const QDomNode &node);
    void outputTree(const QDomNode &node);

signals:
    void sendMenuCommand(QString exec);

public slots:
    void execAction();
    void saveExpanded();

private:
    void buildTree(const QDomNode &node, QTreeWidgetItem *group);
    void buildMenu(const QDomNode &node, QMenu *group);
    void buildPlain(const QDomNode &node, QTreeWidgetItem *treeGroup, QMenu *menuGroup);

    QString m_viewName;
    QString m_formName;
    QPointer<FglForm> m_form;
    bool m_applyingExpansion = false;
    QList<QTreeWidgetItem *> m_commandItems;
    QStringList m_commandExecs;
    QList<QAction *> m_commandActions;
    QStringList m_actionExecs;
    QTreeWidget *m_tree = nullptr;
    QMenuBar *m_menuBar = nullptr;
};
