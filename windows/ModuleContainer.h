#pragma once

#include "CloseCandidate.h"

#include "Container.h"
#include "WindowInfo.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QSize>

class AiAssistantPanel;
class BrandingHeader;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QPropertyAnimation;
class QSplitter;
class QMoveEvent;
class QResizeEvent;
class QTimer;
class QToolButton;
class ScreenHandler;

// The window of one module and company: a header with the product graphic, the AI switch and
// the logo, an MDI area holding the module's 4GL windows and utility windows, an AI side panel
// and an info bar. Sub-windows of programs related by RUN are raised and activated together.
class ModuleContainer : public Container
{
    Q_OBJECT

public:
    struct ContentFitRecord
    {
        QSize fitted;
        int restoreCount = 0;
    };

    ModuleContainer(const QString &contextId, const QString &companyId, QWidget *parent = nullptr);
    ~ModuleContainer() override;

    // Wraps the widget in a sub-window with that title, places and shows it; null for a null widget.
    QMdiSubWindow *addWindow(QWidget *widget, QString title, ScreenHandler *handler);
    QList<QMdiSubWindow *> windows() const;
    bool hasWindow(QWidget *widget) const;
    int windowCount() const;
    void cascadeWindows();
    void tileWindows();
    void raiseWindow(QWidget *widget);
    void removeWindow(QWidget *widget);
    void enforceZOrder();
    // Asks the most recently added sub-window to close; a form's program decides.
    void closeAllWindows();
    // CURRENT WINDOW IS: the window's record becomes the most recent one.
    void makeWindowCurrent(QWidget *window);
    ScreenHandler *activeScreenHandler() const;

    bool isWindowRelated(int childPid, int ancestorPid) const;
    void raiseWindowGroup(int groupId);
    QMdiSubWindow *findTopmostRelatedChild(QMdiSubWindow *window, QList<QMdiSubWindow *> *companions);

    // The window to activate after `closing` (a sub-window or the widget inside one) goes.
    // -1: keep the current activation; -2: let the MDI area choose.
    int successorIndexForClosing(QMdiSubWindow *closing, bool wasActive) const;
    // The same rule over any window list (the hosting window's tabs use it too): another window of
    // the closing one's program, newest first, else one of its waiting parent's; -2 without.
    static int successorIndexForClosing(const QList<CloseCandidate> &candidates, int closing, bool wasActive);
    QWidget *successorForClosing(QWidget *closing, bool wasActive, int *index = nullptr) const;

    void setTrainingMode(bool training);
    bool isTrainingMode() const { return m_trainingMode; }
    void setCustomerLogo(QString path);
    void setDefaultLogo();
    bool customerLogoShown() const { return m_customerLogoShown; }
    // Where a logo the server names is read from: its bare file name in the client's own
    // temporary directory; empty for a name that is empty, "." or "..".
    static QString customerLogoLocalPath(const QString &path);
    void updateInfoBar();

    QString settingsKey() const;
    QString maximizeKeyFor(QMdiSubWindow *window) const;
    bool mdiViewportIsFinal() const;

    bool subWindowIsVisuallyMaximized(QMdiSubWindow *subWindow) const;
    // The form asks for room for `need` (its content size without the sub-window frame).
    void refitWindowToContent(QWidget *content, QSize need);
    void noteSubWindowResize(QMdiSubWindow *window, const QResizeEvent *event);
    QPoint subWindowRestPos(QMdiSubWindow *window) const;
    bool isVisuallyMaximized() const { return m_visualMaximized; }
    QRect visualMaximizeGeometry() const { return m_visualMaximizeGeometry; }
    // True while the window is still watched (and may be moved again) for a frame or place the
    // window manager gives it late.
    bool visualMaximizeIsSettling() const
    {
        return m_visualMaximized && (m_visualMaximizePending || m_frameSettling || m_visualMaximizeReapplyQueued);
    }
    QHash<QMdiSubWindow *, ModuleContainer::ContentFitRecord> contentFits() const { return m_contentFits; }

    // Delays of the settings save and of the end of an edge drag; tests shorten them.
    void setSaveDelay(int ms) { m_saveDelayMs = ms; }
    void setEdgeSettleDelay(int ms) { m_edgeSettleDelayMs = ms; }
    // The window geometry edge drags are measured from.
    QRect edgeDragReference() const { return m_edgeDragLastGeometry; }
    // How long after a visual maximize a further maximize request is taken as the window
    // system's echo rather than the user's wish to restore.
    void setMaximizeEchoWindow(int ms) { m_maximizeEchoMs = ms; }
    // How many times, 50 ms apart, a visual maximize looks for a late frame or place before the
    // window counts as settled; a watch under way keeps at most that many looks.
    void setFrameWatchLooks(int looks);

    bool eventFilter(QObject *watched, QEvent *event) override;

    QMdiArea *mdiArea() const { return m_mdiArea; }
    QSplitter *aiSplitter() const { return m_aiSplitter; }
    AiAssistantPanel *aiPanel() const { return m_aiPanel; }
    QToolButton *aiToggleButton() const { return m_aiToggleButton; }
    QLabel *infoLabel() const { return m_infoLabel; }
    QLabel *logoLabel() const { return m_logoLabel; }
    QList<WindowInfo> windowStack() const { return m_windowStack; }

signals:
    void windowAdded(QMdiSubWindow *window);
    void windowRemoved(QMdiSubWindow *window);
    void windowActivated(QMdiSubWindow *window);
    void lastWindowClosed();

public slots:
    void onSubWindowActivated(QMdiSubWindow *window);
    void onSubWindowStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState);
    void onSubWindowDestroyed(QObject *object);
    void toggleAiPanel(bool on);
    void saveSettings();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // A visual maximize puts the window back while the window manager's late answers come in.
    bool correctsOwnGeometry() const override { return m_applyingVisualMaximize || visualMaximizeIsSettling(); }

private:
    struct PendingContentFit
    {
        QPointer<QMdiSubWindow> window;
        QSize fit;
        int minHeight = 0;
        QString title;
    };

    void setupUi();
    void applyToggleIcon(const QByteArray &svg);
    void updateAllSubWindows();
    int recordIndex(const QMdiSubWindow *window) const;
    void restoreSettings();
    void applyPendingContentFits();
    void applyVisualMaximize();
    void restoreFromVisualMaximize();
    QPropertyAnimation *runningSlideIn(QMdiSubWindow *window) const;
    void endSlideIn(QMdiSubWindow *window);
    void moveSubWindowTo(QMdiSubWindow *window, QPoint position);
    void rememberContentFit(QMdiSubWindow *window, QSize size);
    void restoreLostFit(QPointer<QMdiSubWindow> window);
    void fitContainerToContent(QSize need, bool shrink);
    void keepSubWindowInsideViewport(QMdiSubWindow *window, QSize viewport, const QString &title);
    QString fitLostStack();
    void applySubWindowVisualMaximize(QMdiSubWindow *window);
    void reapplyVisualMaximizeOnceFramed();
    void reapplyVisualMaximizeOffPlace();
    void scheduleVisualMaximizeReapply();
    void restartSaveTimer();
    void waitForFrame();
    void followWindowEdgeDrag(const QEvent *event);
    void windowStateChangedForEdgeDrag(Qt::WindowStates oldState);
    void settleWindowEdges();
    void windowEdgeDragEnded();
    void startEdgeSettleTimer();
    void shiftSubWindowsBy(QPoint delta);
    bool filterEscape(QObject *watched, QEvent *event);

    QMdiArea *m_mdiArea = nullptr;
    QList<QMdiSubWindow *> m_subWindows;
    QTimer *m_repaintTimer = nullptr;
    QTimer *m_saveTimer = nullptr;
    QList<WindowInfo> m_windowStack;
    bool m_redirectingActivation = false;
    bool m_escapeArmed = true;
    quint64 m_escapeArmedAt = 0;
    bool m_applyingSubWindowMaximize = false;
    bool m_closingSubWindow = false;
    QHash<QMdiSubWindow *, QRect> m_normalGeometries;
    QList<PendingContentFit> m_pendingContentFits;
    bool m_visualMaximizePending = false;
    bool m_sizeRestored = false;
    bool m_containerFitted = false;
    bool m_placeOnCursorScreen = false;
    QHash<QMdiSubWindow *, ModuleContainer::ContentFitRecord> m_contentFits;
    bool m_fitResizing = false;
    QHash<QMdiSubWindow *, QPointer<QPropertyAnimation>> m_slideIns;
    QPointer<QWidget> m_edgeDragWindow;
    QRect m_edgeDragLastGeometry;
    QPoint m_edgeShiftTotal;
    QPoint m_edgeShiftApplied;
    bool m_edgeStateChanging = false;
    QTimer *m_edgeSettleTimer = nullptr;
    int m_edgeSettleDelayMs = 250;
    int m_saveDelayMs = 1000;
    int m_maximizeEchoMs = 499;
    bool m_frameSettling = false;
    int m_frameWatchLooks = 40;
    int m_frameLooksLeft = 0;
    bool m_frameLookScheduled = false;
    bool m_reapplyingForFrame = false;
    int m_frameReapplies = 0;
    int m_placeReapplies = 0;
    bool m_visualMaximizeReapplyQueued = false;
    QMargins m_visualMaximizeMargins;
    QElapsedTimer m_fitLostStackClock;
    BrandingHeader *m_headerBar = nullptr;
    QWidget *m_infoBar = nullptr;
    QLabel *m_infoLabel = nullptr;
    QLabel *m_logoLabel = nullptr;
    QSplitter *m_aiSplitter = nullptr;
    AiAssistantPanel *m_aiPanel = nullptr;
    QToolButton *m_aiToggleButton = nullptr;
    bool m_customerLogoShown = false;
    bool m_trainingMode = false;
    bool m_settingsRestored = false;
    bool m_visualMaximized = false;
    bool m_applyingVisualMaximize = false;
    QRect m_visualMaximizeGeometry;
    QElapsedTimer m_visualMaximizeClock;
    int m_visualMaximizePasses = 0;
    QPointer<QPropertyAnimation> m_restoreAnimation;

    static int s_utilityPidCounter;
};
