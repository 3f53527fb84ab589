#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class Container;
class FglForm;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

// A window that gathers containers and 4GL forms as tabs: a tab's close button or a vertical
// drag out of the tab bar detaches its member into a window of its own, and the group
// dissolves once fewer than two members remain.
class ContainerGroup : public QWidget
{
    Q_OBJECT

public:
    explicit ContainerGroup(QWidget *parent = nullptr);
    ~ContainerGroup() override;

    void addContainer(Container *container);
    void addFglForm(FglForm *form);
    void removeContainer(Container *container);
    void removeFglForm(FglForm *form);
    void setActiveContainer(Container *container);
    Container *activeContainer() const;
    bool hasContainer(Container *container) const;

    QTabBar *tabBar() const { return m_tabBar; }
    QStackedWidget *stack() const { return m_stack; }

signals:
    void containerAdded(Container *container);
    void containerRemoved(Container *container);
    void activeContainerChanged(Container *container);
    void groupEmpty();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void onTabChanged(int index);
    void onTabCloseRequested(int index);
    void onContainerTitleChanged(const QString &title);
    void onContainerDestroyed(QObject *obj);
    void onFglFormDestroyed(QObject *obj);

private:
    void setupUi();
    void join(QWidget *member, const QString &tabText);
    void activateMember(QWidget *widget);
    void updateWindowTitle();
    void setDetachButtonTooltip(int index);
    void safeDetachFromStack(QWidget *widget);
    void scheduleStaggeredRaise(QPointer<QWidget> widget);
    void takePage(QWidget *member);
    void afterMemberLeft(QWidget *detached);
    void afterMemberDestroyed(const void *gone);
    int memberCount() const { return int(m_containers.size() + m_forms.size()); }
    int tabOf(const void *member) const;
    QWidget *memberOfTab(int index) const;

    QTabBar *m_tabBar = nullptr;
    QStackedWidget *m_stack = nullptr;
    QList<Container *> m_containers;
    QList<FglForm *> m_forms;
    QVBoxLayout *m_layout = nullptr;
    bool m_tabPressed = false;
    int m_pressedTab = -1;
    int m_pressX = 0;
    int m_pressY = 0;
    // Set by the destructor: the members leave, but the group neither closes nor announces it.
    bool m_dissolving = false;
};
