#pragma once

#include <QList>
#include <QPointer>
#include <QSize>
#include <QWidget>

class FglForm;
class ScreenHandler;
class QTabWidget;

// Stand-in of the tabbed top-level window for 4GL forms in tab mode: one tab per form, no
// custom title bar, tab dragging or branding.
class HostingWindow : public QWidget
{
    Q_OBJECT

public:
    struct TabRecord
    {
        QPointer<FglForm> form;
        int formPid = 0;
        int handlerPid = 0;
        bool flag = false;
        QPointer<ScreenHandler> handler;
    };

    explicit HostingWindow(bool menuWindow, QWidget *parent = nullptr);
    ~HostingWindow() override;

    bool isMenuWindow() const { return m_menuWindow; }

    void addForm(FglForm *form, ScreenHandler *handler, bool flag);
    void insertForm(int index, FglForm *form, ScreenHandler *handler, bool flag);
    FglForm *activeForm() const;
    void setActiveForm(FglForm *form);
    QList<TabRecord> tabRecords() const { return m_records; }
    QTabWidget *tabWidget() const { return m_tabs; }

    void updateBranding();
    QSize normalPageViewportSize() const { return m_normalPageViewportSize; }
    void growBy(QSize delta);
    // Moves every tab to `target`, saving each form's geometry first.
    void moveForms(HostingWindow *target);
    void startTabDrag(FglForm *form);

    static QList<HostingWindow *> allWindows();
    // Saves the geometry of every hosting window's forms into settings.ini; from another
    // thread it runs blocking on the GUI thread, so the file holds the geometry when it returns.
    static void saveAllGeometrySettings();

    static QPointer<FglForm> s_dragForm;
    static QPointer<HostingWindow> s_dropTarget;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int indexOf(FglForm *form) const;
    void forgetForm(QObject *form);

    QTabWidget *m_tabs;
    QList<TabRecord> m_records;
    QSize m_normalPageViewportSize;
    bool m_menuWindow;
};
