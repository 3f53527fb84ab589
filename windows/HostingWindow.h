#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

class BrandingHeader;
class FglForm;
class QAbstractButton;
class QKeyEvent;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class ScreenHandler;

// The top-level window that shows 4GL forms as tabs when container mode is off. A menu window
// (the master menu's) keeps the native frame; a program window is frameless with its own title
// row of tabs and buttons, resize grips and tab shortcuts, and its tabs can be dragged into
// another hosting window. The window sizes itself to its page within the screen and keeps its
// geometry under a group named after its first form. Forms close through their 4GL program:
// a tab goes when the program closed its form.
class HostingWindow : public QWidget
{
    Q_OBJECT
    // Style sheets read this property by name on the widget and each of its ancestors, twice
    // for every widget they style; found here, the search ends before QWidget's sixty.
    Q_PROPERTY(QString styleSheet READ styleSheet WRITE setStyleSheet)

public:
    // The run relation of a tab's program to the program that started it.
    struct TabInfo
    {
        int pid = 0;
        int parentPid = 0;
        bool parentWaits = true;
        QPointer<ScreenHandler> parentHandler;
        QSize sizeBefore = QSize(-1, -1);
    };

    HostingWindow(bool menuWindow, QWidget *parent = nullptr);
    ~HostingWindow() override;

    bool isMenuWindow() const { return m_menuWindow; }
    // Tab switching keys (Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+Backtab, Ctrl+1..9) pressed in this
    // window; true when the key was used.
    bool handleTabShortcut(QObject *watched, QKeyEvent *event);

    // ---- tabs ----
    // The hosting window that shows this form as a tab; null for a form of no such window,
    // also for one still waiting in a window (parkForm).
    static HostingWindow *hosting(const FglForm *form);
    // A new window's form waits in this window, without a tab and unseen, while its fields are
    // built: built inside the window that shows it, the fields are styled once, not once more
    // when the finished form moves in. addForm takes it from there.
    void parkForm(FglForm *form);
    // The window a form waits in; null when it waits nowhere.
    static HostingWindow *parkedHost(const FglForm *form);
    // The waiting form becomes the window of its own it was (for a dialog of its own).
    void releaseParkedForm(FglForm *form);
    void addForm(FglForm *form, ScreenHandler *parentHandler, bool parentWaits);
    void insertForm(FglForm *form, const TabInfo &info);
    // Detaches a form without the close protocol (it moves to another window).
    void removeForm(FglForm *form);
    FglForm *activeForm() const;
    void setActiveForm(FglForm *form);
    FglForm *formAt(int index) const;
    int tabIndexOf(const QObject *object) const;
    ScreenHandler *parentHandlerOf(ScreenHandler *handler) const;
    void updateWindowTitle();
    void updateTabTexts();
    void updateTitleRowMargins();

    // ---- sizing and geometry ----
    QSize chromeSize() const;
    QSize roomOnScreen() const;
    void resizeOnScreen(const QSize &size);
    void growBy(QSize delta);
    QSize pageViewportSize() const;
    QSize normalPageViewportSize() const;
    void toggleMaximized();
    void saveGeometrySettings();
    void restoreGeometrySettings();
    // Saves every visible hosting window with forms, from any thread (blocking the caller until
    // the GUI thread has saved).
    static void saveAllGeometrySettings();

    // ---- tab drag and drop ----
    void setDropHighlight(bool on);
    void startTabDrag(FglForm *form);
    QList<FglForm *> withDescendants(FglForm *form) const;
    void moveForms(const QList<FglForm *> &forms, HostingWindow *target);

    // ---- branding ----
    void showLogo(const QString &path);
    void updateBranding();

    // The hosting windows on screen or off, oldest first.
    static QList<HostingWindow *> allWindows();

    // Read by tests and the router.
    QTabBar *tabBar() const { return m_tabBar; }
    QWidget *titleRow() const { return m_titleRow; }
    QList<FglForm *> forms() const { return m_forms; }
    TabInfo tabInfo(const FglForm *form) const;
    QString geometryKey() const { return m_geometryKey; }
    QList<QWidget *> grips() const { return m_grips; }
    QWidget *dropHighlight();
    QLabel *logoLabel() const { return m_logoLabel; }
    QString logoPath() const { return m_logoPath; }
    bool pageTooWide() const { return m_pageTooWide; }
    bool pageTooTall() const { return m_pageTooTall; }
    QAbstractButton *maximizeButton() const { return m_maximizeButton; }

public slots:
    void updatePageMinimum();

private slots:
    void onTabChanged(int index);
    void onTabCloseRequested(int index);
    void onFormClosed(FglForm *form);
    void onFormDestroyed(QObject *object);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setupUi();
    void buildTitleRow();
    void buildGrips();
    bool takeTab(const QObject *object);
    void afterTabRemoved();
    bool filterTitleRowMouse(QObject *watched, QEvent *event);
    bool filterTabDrop(QEvent *event);
    void sizeForAddedForm(FglForm *form, const QSize &formSize, bool firstForm, bool wasTooWide, bool wasTooTall);
    void watchScreen();
    void updateWindowStateUi();
    void layoutResizeGrips();
    void keepFocusVisible(QWidget *now);

    bool m_menuWindow;
    QWidget *m_titleRow = nullptr;
    QTabBar *m_tabBar = nullptr;
    QAbstractButton *m_maximizeButton = nullptr;
    QList<QWidget *> m_grips;
    bool m_moveWindowPress = false;
    QScrollArea *m_scrollArea = nullptr;
    QSize m_normalPageViewport = QSize(-1, -1);
    QSize m_pendingRestoreSize = QSize(-1, -1);
    bool m_pageTooWide = false;
    bool m_pageTooTall = false;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_logoLabel = nullptr;
    QList<FglForm *> m_forms;
    QHash<const QObject *, TabInfo> m_tabInfos;
    // The forms waiting here (parkForm) with the window flags they came with.
    QHash<const QObject *, Qt::WindowFlags> m_parked;
    // Forgets a waiting form, which stays where it is; an unseen window left empty goes.
    bool forgetParkedForm(const QObject *form);
    QWidget *m_dropHighlight = nullptr;
    int m_pressedTab = -1;
    QPoint m_pressPos;
    QString m_logoPath;
    bool m_logoShown = false;
    QString m_geometryKey;

    BrandingHeader *m_header = nullptr;
    // The field that last had the focus in the page, so a keyboard move scrolls to the next one.
    QPointer<QWidget> m_lastFocus;
};
