/*
 * Constructs and tears down the handler of one program and keeps its basic state: RUN bookkeeping,
 * window and context lookups, the protocol timer and the return of the keyboard focus. A handler
 * enters s_live in its constructor and leaves it early in its destructor, so that other threads
 * can check an address before reading through it. startProtocolTimer and stopProtocolTimer enclose
 * a wait for the program; if the timer runs out in between, protocolTimeout puts a notice on the
 * current form, which the next stop removes. Separate mutexes guard the live registry, the
 * recording log and the values shared with protocol threads.
 */
#include "ScreenHandler.h"

#include <QThread>

#include "Context.h"
#include "DashboardView.h"
#include "Diagnostics.h"
#include "FglForm.h"
#include "HostingWindow.h"
#include "HtmlEditor.h"
#include "ModalScope.h"
#include "MainFrame.h"
#include "Progress.h"
#include "Prompt.h"
#include "TableView.h"
#include "TextEditorWidget.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMutexLocker>
#include <QTabWidget>
#include <QTimer>

namespace {

// Posted to the handler by activeFocus when the form window was not active.
constexpr int focusRestoreEventType = 1337;

// Handlers that are constructed and not yet destroyed. The registry of the main window may
// briefly hold handlers that are already being deleted (a teardown deleting them in a row);
// the destructor's RUN bookkeeping and the engine's calls only touch live ones.
QMutex s_liveMutex;
// Each with its number (the count at its construction): a new handler at a freed one's address
// is not the one a call was made for.
QHash<const ScreenHandler *, int> s_live;

} // namespace

ScreenHandler::SharedState ScreenHandler::s_shared;
std::atomic<bool> ScreenHandler::s_recording{false};

ScreenHandler::ScreenHandler(QObject *parent)
    : QObject(parent)
    , i_Frm(0)
{
    // Queued calls copy their arguments through the meta-type system, so these types have to be
    // known before the first queued call that carries one. Registering them again for later
    // handlers does no harm.
    qRegisterMetaType<QDomDocument>("QDomDocument");
    qRegisterMetaType<Fgl::Event>("Fgl::Event");
    qRegisterMetaType<ArrayRowBatch>("ArrayRowBatch");
    MainFrame::teskdebug("ScreenHandler", "ScreenHandler", "QObject* parent");
    {
        QMutexLocker lock(&s_liveMutex);
        // Counted under the same lock as the insertion, so the object name and the number in
        // s_live agree. The first handler gets 1, which leaves 0 free as liveSerial's answer for
        // an unknown address.
        ++s_shared.cnt_screenhandler;
        setObjectName(QString::number(s_shared.cnt_screenhandler));
        s_live.insert(this, s_shared.cnt_screenhandler);
    }
    // The main window's requestScreenHandler registers the handler in MainFrame::ql_screenhandler
    // together with its session.
    installEventFilter(this);

    // Created here, possibly on a protocol thread, and moved with the handler to the GUI thread;
    // they are started from the handler's own event loop.
    p_inputWatchdogTimer = new QTimer(this);
    p_inputWatchdogTimer->setInterval(m_timing.watchdogPeriodMs);
    connect(p_inputWatchdogTimer, &QTimer::timeout, this, &ScreenHandler::checkInputWatchdog);
    p_loadingBarTimer = new QTimer(this);
    p_loadingBarTimer->setInterval(m_timing.loadingBarPeriodMs);
    connect(p_loadingBarTimer, &QTimer::timeout, this, &ScreenHandler::checkLoadingBar);
    // A QTimer may only be started from its own thread. Posted events move along with their
    // object, so the start runs in whichever thread the handler ends up in.
    QMetaObject::invokeMethod(p_inputWatchdogTimer, "start", Qt::QueuedConnection);
    QMetaObject::invokeMethod(p_loadingBarTimer, "start", Qt::QueuedConnection);

    m_watchdog.b_waitingForServer = 1;
    m_watchdog.i_protocolTimeouts = 0;
}

ScreenHandler::~ScreenHandler()
{
    MainFrame::teskdebug("ScreenHandler", "~ScreenHandler", "");
    {
        // Done before any member is released: isWindowless and isProtocolTimerArmed read members
        // under this lock, so they either finish first or no longer find the handler.
        QMutexLocker lock(&s_liveMutex);
        s_live.remove(this);
    }
    if (m_window.mDashboard) {
        DashboardView *view = m_window.mDashboard.data();
        // Cleared by hand because deleteLater leaves the view alive until the event loop runs, and
        // dashboard() would still return it.
        m_window.mDashboard = nullptr;
        view->deleteLater();
    }

    const QList<ScreenHandler *> handlers = MainFrame::screenHandlerSnapshot();
    // A mode-2 RUN that no child has taken over is handed to another handler here, since its name
    // would otherwise be lost with this one. The linked RUN parent comes first, provided it is
    // still in the snapshot.
    if (m_run.b_pendingRunMode2 && !m_run.qs_pendingRunName.isEmpty()) {
        ScreenHandler *parent = nullptr;
        if (m_runLink.p_runParent && handlers.contains(m_runLink.p_runParent.data()))
            parent = m_runLink.p_runParent.data();
        for (int i = 0; !parent && i < handlers.size(); ++i) {
            ScreenHandler *other = handlers.at(i);
            // Without a linked parent, the first live handler that recorded this process as its
            // RUN child is taken: if this p_pid is 4711, the one whose p_pid_p is 4711. isLive
            // comes before the member access because the snapshot can hold handlers already
            // destroyed.
            if (other != this && isLive(other) && other->m_run.p_pid_p == m_run.p_pid)
                parent = other;
        }
        if (parent) {
            parent->m_run.qs_pendingRunName = m_run.qs_pendingRunName;
            parent->m_run.programm_name_run = m_run.qs_pendingRunName;
            parent->m_run.b_pendingRunMode2 = true;
            parent->m_run.b_runinfo = true;
            parent->m_run.i_mode = 2;
            TESK::appendDiagnosticLog(
                QStringLiteral("mdi.log"),
                QStringLiteral("DESTRUCTOR transfer mode2 to runParent dyingHandler=%1 dyingPid=%2 "
                               "runParentHandler=%3 runParentPid=%4 programm_name_run='%5'")
                    .arg(QString::number(quintptr(this), 16))
                    .arg(m_run.p_pid)
                    .arg(QString::number(quintptr(parent), 16))
                    .arg(parent->m_run.p_pid)
                    .arg(m_run.qs_pendingRunName));
        }
        // Flag and name are reset together, as the test above needs both.
        m_run.b_pendingRunMode2 = false;
        m_run.qs_pendingRunName.clear();
    }
    // Each live handler that has this process recorded as its RUN child gets mode 0, no command
    // and start false.
    for (ScreenHandler *other : handlers) {
        if (other != this && isLive(other) && other->m_run.p_pid_p == m_run.p_pid)
            other->setRuninfo(0, QString(), 0, false);
    }
    // The main window takes the handler out of its registry before it deletes it; a teardown
    // may also delete the whole registry in a row, which a removal here would break.
    if (s_shared.s_launchAnimHandler == this)
        s_shared.s_launchAnimHandler = nullptr;

    // The timer was created without a parent, so QObject would not delete it. It is null when no
    // wait was ever started, and deleting null does nothing.
    delete p_protocolTimer;
    m_input.ql_keybuffer.clear();
    m_input.ql_context.clear();
    if (m_window.p_prompt)
        m_window.p_prompt->deleteLater();
    closeTextEditors();
    // Windows without parent belong to the handler. A deleted window takes itself out of the
    // list, so the list is walked as a copy.
    const QList<QPointer<FglForm>> forms = m_window.ql_forms;
    m_window.ql_forms.clear();
    // A form that was already destroyed elsewhere reads as null through its QPointer and is passed
    // over by delete.
    for (const QPointer<FglForm> &form : forms)
        delete form.data();
    for (const QPointer<HtmlEditor> &editor : std::as_const(m_editors)) {
        if (editor)
            ModalScope::retire(editor.data());
    }
    // Tested after the forms are deleted; a hosting window that still has a tab at this point is
    // left standing.
    if (m_hostingWindow && m_hostingWindow->tabBar()->count() == 0)
        delete m_hostingWindow.data();
    m_window.p_fglform = nullptr;
    MainFrame::teskdebug("ScreenHandler", "~ScreenHandler", "cleanup complete");
}

// ---- recording log ----

void ScreenHandler::setRecording(bool on)
{
    // One flag serves all handlers and is atomic, so it needs no lock; the logs it controls are
    // kept per handler and have their own mutex.
    s_recording.store(on);
}

bool ScreenHandler::isRecording()
{
    return s_recording.load();
}

void ScreenHandler::appendInvocation(const Invocation &invocation)
{
    QMutexLocker lock(&m_logMutex);
    m_invocations.append(invocation);
}

bool ScreenHandler::isLive(const ScreenHandler *handler)
{
    QMutexLocker lock(&s_liveMutex);
    // The answer holds only for the moment of the call, because the lock is released on return.
    // Code on another thread that wants to read a member must do so under the lock, as the two
    // functions below do.
    return s_live.contains(handler);
}

int ScreenHandler::liveSerial(const ScreenHandler *handler)
{
    QMutexLocker lock(&s_liveMutex);
    return s_live.value(handler, 0);
}

bool ScreenHandler::isWindowless(const ScreenHandler *handler)
{
    // Under the lock its destructor takes first: the handler cannot go while it is read.
    QMutexLocker lock(&s_liveMutex);
    // The lookup compares the address without dereferencing it; only when it is found may the
    // member be read, so the order of the two tests matters.
    return s_live.contains(handler) && handler->m_windowless.load(std::memory_order_acquire);
}

bool ScreenHandler::isProtocolTimerArmed(const ScreenHandler *handler)
{
    QMutexLocker lock(&s_liveMutex);
    // The acquire load pairs with the release stores in startProtocolTimer and stopProtocolTimer.
    // As above, the lookup has to come before the member access.
    return !s_live.contains(handler) || handler->m_protocolTimerArmed.load(std::memory_order_acquire);
}

QList<ScreenHandler::Invocation> ScreenHandler::invocations() const
{
    QMutexLocker lock(&m_logMutex);
    // The copy is made while the lock is held, so the caller can walk it while other threads go on
    // appending.
    return m_invocations;
}

QStringList ScreenHandler::invokedSlots() const
{
    QMutexLocker lock(&m_logMutex);
    QStringList names;
    names.reserve(m_invocations.size());
    for (const Invocation &invocation : m_invocations)
        names.append(invocation.slot);
    return names;
}

void ScreenHandler::clearInvocations()
{
    QMutexLocker lock(&m_logMutex);
    m_invocations.clear();
}

// ---- timing ----

void ScreenHandler::setTiming(const Timing &timing)
{
    m_timing = timing;
    // Setting the interval of a running timer restarts its period with the new value.
    p_inputWatchdogTimer->setInterval(timing.watchdogPeriodMs);
    p_loadingBarTimer->setInterval(timing.loadingBarPeriodMs);
    // The protocol timer does not exist before the first startProtocolTimer, which then takes its
    // interval from m_timing.
    if (p_protocolTimer)
        p_protocolTimer->setInterval(timing.protocolTimeoutMs);
}

void ScreenHandler::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}

qint64 ScreenHandler::now() const
{
    // An empty function selects the system clock, so setClock with an empty function restores real
    // time.
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

// ---- accessors ----

void ScreenHandler::setDirectReplySession(QObject *session)
{
    QMutexLocker lock(&m_stateMutex);
    // Held through a QPointer: the handler does not own the session, and directReplySession
    // returns null once it is destroyed.
    p_protocolHandler = session;
}

QObject *ScreenHandler::directReplySession() const
{
    QMutexLocker lock(&m_stateMutex);
    return p_protocolHandler.data();
}

QString ScreenHandler::programName() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_programName;
}

QString ScreenHandler::database() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_database;
}

QString ScreenHandler::contextCompanyId() const
{
    QMutexLocker lock(&m_stateMutex);
    // The company from setFirmaAndDatabase wins, and the one from the window context only fills in
    // while that is empty. With m_company "" and m_windowCompany "12" the result is "12"; once
    // m_company is "7" it is "7".
    return m_company.isEmpty() ? m_windowCompany : m_company;
}

QString ScreenHandler::moduleContext() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_moduleContext;
}

QString ScreenHandler::envValue(const QString &name) const
{
    QMutexLocker lock(&m_stateMutex);
    return m_environment.value(name);
}

QHash<QString, QString> ScreenHandler::environment() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_environment;
}

int ScreenHandler::getCurrForm() const
{
    return i_Frm.loadAcquire() - 1;
}

int ScreenHandler::getCurrWindow() const
{
    // Windows and forms share one count, so both numbers are the same.
    return getCurrForm();
}

FglForm *ScreenHandler::currForm() const
{
    return m_window.p_fglform.data();
}

int ScreenHandler::handlerCount()
{
    QMutexLocker lock(&s_liveMutex);
    return s_shared.cnt_screenhandler;
}

ScreenHandler *ScreenHandler::pendingRunParent()
{
    return s_shared.pendingRunParent.data();
}

int ScreenHandler::pendingRunMode()
{
    return s_shared.pendingRunMode;
}

void ScreenHandler::setPendingRun(ScreenHandler *parent, int mode)
{
    // The parent is a QPointer and turns null when that handler is destroyed, whereas the mode
    // stays until it is cleared. A mode other than 0 therefore does not prove that a parent
    // exists.
    s_shared.pendingRunParent = parent;
    s_shared.pendingRunMode = mode;
}

void ScreenHandler::clearPendingRun()
{
    setPendingRun(nullptr, 0);
}

ScreenHandler *ScreenHandler::launchAnimHandler()
{
    return s_shared.s_launchAnimHandler.data();
}

void ScreenHandler::setEnvelopeIds(int pid, int p_pid)
{
    m_run.pid = pid;
    // This is the value a dying handler compares with the p_pid_p of the others to find the
    // program that started it.
    m_run.p_pid = p_pid;
}

void ScreenHandler::clearPendingRunMode2()
{
    // After this the destructor has nothing to hand over to a RUN parent.
    m_run.b_pendingRunMode2 = false;
    m_run.qs_pendingRunName.clear();
}

QTimer *ScreenHandler::runDisableTimer() const
{
    return m_run.p_runDisableTimer.data();
}

void ScreenHandler::linkRunParent(ScreenHandler *parent, bool viaActiveOrigin, int mode)
{
    // Both links start out at the same handler and do not own it; each turns null when it is
    // destroyed, while the mode and the origin flag remain.
    m_runLink.p_runParent = parent;
    m_runLink.fallbackContainerParent = parent;
    m_runLink.b_runParentViaActiveOrigin = viaActiveOrigin;
    m_runLink.m_runParentMode = mode;
}

FglForm *ScreenHandler::dummyForm() const
{
    return m_window.p_dummyForm.data();
}

Progress *ScreenHandler::progressWindow() const
{
    return m_window.p_progress.data();
}

Prompt *ScreenHandler::prompt() const
{
    return m_window.p_prompt.data();
}

void ScreenHandler::discardPrompt()
{
    if (Prompt *prompt = m_window.p_prompt) {
        prompt->hide();
        prompt->close();
        prompt->deleteLater();
        // deleteLater keeps the prompt alive until the event loop runs; clearing the pointer makes
        // prompt() return null at once.
        m_window.p_prompt = nullptr;
    }
}

QList<Context *> ScreenHandler::contexts() const
{
    QList<Context *> contexts;
    contexts.reserve(qsizetype(m_input.ql_context.size()));
    // The pointers are only lent: ql_context keeps ownership, so the list must not be used after a
    // context has been freed.
    for (const std::unique_ptr<Context> &context : m_input.ql_context)
        contexts.append(context.get());
    return contexts;
}

void ScreenHandler::bufferKey(std::unique_ptr<QKeyEvent> key)
{
    m_input.ql_keybuffer.append(std::move(key));
}

void ScreenHandler::setLastTriggeredButton(QWidget *button)
{
    m_input.p_lastTriggeredButton = button;
}

FglForm *ScreenHandler::loadingBarForm() const
{
    return m_watchdog.p_loadingBarForm.data();
}

DashboardView *ScreenHandler::dashboard() const
{
    return m_window.mDashboard.data();
}

void ScreenHandler::setDashboard(DashboardView *view)
{
    m_window.mDashboard = view;
}

HtmlEditor *ScreenHandler::currentEditor() const
{
    return m_currentEditor.data();
}

bool ScreenHandler::hasOpenWindow() const
{
    // Entries of destroyed forms can stay in the list as null pointers, so its length alone does
    // not tell whether a window is open.
    for (const QPointer<FglForm> &form : m_window.ql_forms) {
        if (form)
            return true;
    }
    return false;
}

bool ScreenHandler::isProtocolTimerActive() const
{
    return p_protocolTimer && p_protocolTimer->isActive();
}

Context *ScreenHandler::getCurrentContext() const
{
    // The last entry is the deepest dialog level. The test for empty is required because back() on
    // an empty vector is undefined.
    return m_input.ql_context.empty() ? nullptr : m_input.ql_context.back().get();
}

FglForm *ScreenHandler::findForm(const QString &name) const
{
    // Searched from the oldest form on, so of two forms with the same name the one created first
    // is returned. The comparison is case-sensitive.
    for (const QPointer<FglForm> &form : m_window.ql_forms) {
        if (form && form->formName() == name)
            return form.data();
    }
    return nullptr;
}

FglForm *ScreenHandler::newestForm() const
{
    // Walked from the end because new windows are appended; null entries of destroyed forms are
    // skipped.
    for (int i = m_window.ql_forms.size() - 1; i >= 0; --i) {
        if (m_window.ql_forms.at(i))
            return m_window.ql_forms.at(i).data();
    }
    return nullptr;
}

int ScreenHandler::topState(const FglForm *form)
{
    // The state comes back as int so that callers can compare it directly with the Fgl constants,
    // and a missing form needs no test of its own.
    return form ? int(form->currentState()) : 0;
}

bool ScreenHandler::isMasterProgram() const
{
    // Matches the text anywhere in the name and in any case, so "Master01" and "webmaster" both
    // count.
    return m_run.programm_name.contains(QLatin1String("master"), Qt::CaseInsensitive);
}

void ScreenHandler::showToast(const QString &text, int type, int durationMs) const
{
    // Called by name, so the main window's showToast must stay invokable with exactly these
    // argument types; a mismatch shows up only at run time. Without a main window the toast is
    // dropped.
    if (MainFrame::lastmainframe)
        QMetaObject::invokeMethod(MainFrame::lastmainframe, "showToast", Qt::QueuedConnection,
                                  Q_ARG(QString, text), Q_ARG(int, type), Q_ARG(int, durationMs));
}

// ---- small slots of the current form ----

void ScreenHandler::checkFglformState()
{
    if (m_window.p_fglform) {
        m_window.p_fglform->checkState();
        m_window.p_fglform->checkActions();
    }
}

void ScreenHandler::setUpdatesEnabled(bool en)
{
    MainFrame::teskdebug("ScreenHandler", "setUpdatesEnabled", "bool en");
    if (m_window.p_fglform)
        m_window.p_fglform->setUserInputEnabled(en);
}

void ScreenHandler::setWaitCursor()
{
    if (m_window.p_fglform)
        m_window.p_fglform->setCursor(Qt::WaitCursor);
}

void ScreenHandler::checkFields()
{
    MainFrame::teskdebug("ScreenHandler", "checkFields", "");
}

void ScreenHandler::setClearEvents()
{
    MainFrame::teskdebug("ScreenHandler", "setClearEvents", "");
    m_clearEvents = true;
}

// ---- protocol timer ----

void ScreenHandler::startTimerLater(QTimer *timer, int ms)
{
    // On the timer's own thread at once: queued, every reply woke the event loop once more.
    if (timer->thread() == QThread::currentThread()) {
        // A QTimer may only be started on the thread it lives in, hence the two branches.
        timer->start(ms);
        return;
    }
    // The int argument selects start(int); start() without one would use the interval set earlier.
    QMetaObject::invokeMethod(timer, "start", Qt::QueuedConnection, Q_ARG(int, ms));
}

void ScreenHandler::startProtocolTimer()
{
    // Set at once, even if the start itself is still queued, so a session asking
    // isProtocolTimerArmed already learns that a stop is needed.
    m_protocolTimerArmed.store(true, std::memory_order_release);
    m_watchdog.b_waitingForServer = 1;
    if (!p_protocolTimer) {
        // Created without a parent because moveToThread refuses an object that has one; the
        // destructor deletes it for that reason.
        p_protocolTimer = new QTimer;
        p_protocolTimer->moveToThread(thread());
        p_protocolTimer->setSingleShot(true);
        p_protocolTimer->setInterval(m_timing.protocolTimeoutMs);
        connect(p_protocolTimer, &QTimer::timeout, this, &ScreenHandler::protocolTimeout,
                Qt::DirectConnection);
    }
    // A running timer is not restarted, so the wait counts from its first start: started at 0 ms
    // and again at 3000 ms, it still fires at 5000 ms with the default timing.
    if (!p_protocolTimer->isActive())
        startTimerLater(p_protocolTimer, m_timing.protocolTimeoutMs);
}

void ScreenHandler::stopProtocolTimer()
{
    if (TESK::protocolTraceEnabled()) {
        fprintf(stderr, "GUI: stopProtocolTimer entered, this=%p p_fglform=%p\n",
                static_cast<void *>(this), static_cast<void *>(m_window.p_fglform.data()));
        fflush(stderr);
    }
    // Cleared before the timer is stopped, so a timeout that still arrives while the stop is
    // queued finds no wait and shows no notice.
    m_watchdog.b_waitingForServer = 0;
    m_protocolTimerArmed.store(false, std::memory_order_release);
    if (p_protocolTimer && p_protocolTimer->isActive()) {
        if (p_protocolTimer->thread() == QThread::currentThread())
            p_protocolTimer->stop();
        else
            QMetaObject::invokeMethod(p_protocolTimer, "stop", Qt::QueuedConnection);
    }
    // Back to 0 so that the next wait can show its notice again; protocolTimeout shows one only at
    // 0.
    m_watchdog.i_protocolTimeouts = 0;
    // At once on the form's thread: queued, every envelope to a program with a form woke the
    // event loop once more, for a notice that is rarely there.
    if (FglForm *form = m_window.p_fglform.data()) {
        if (form->thread() == QThread::currentThread())
            form->closeMessageWithIcon();
        else
            QMetaObject::invokeMethod(form, "closeMessageWithIcon", Qt::QueuedConnection);
    }
}

void ScreenHandler::protocolTimeout()
{
    // Shown the way stopProtocolTimer() takes it away, at once on the form's thread: a notice
    // still queued there would come after the next envelope had taken it away.
    FglForm *form = m_window.p_fglform.data();
    // Only the first timeout since the last stop shows the notice. The count then goes from 0 to
    // 1, and a further start and timeout without a stop in between raises it to 2 without setting
    // the message again.
    if (m_watchdog.b_waitingForServer == 1 && m_watchdog.i_protocolTimeouts == 0 && form) {
        const QString text = tr("Waiting for Server.");
        const QString icon = QStringLiteral(":pics/progressbar.gif");
        if (form->thread() == QThread::currentThread())
            form->setMessageWithIcon(text, icon);
        else
            QMetaObject::invokeMethod(form, "setMessageWithIcon", Qt::QueuedConnection, Q_ARG(QString, text),
                                      Q_ARG(QString, icon));
    }
    ++m_watchdog.i_protocolTimeouts;
}

// ---- event filter ----

bool ScreenHandler::eventFilter(QObject *watched, QEvent *event)
{
    // Only activations that come from the window system count, not those sent within the
    // application. The constructor installs this filter on the handler itself, which is how events
    // posted to the handler arrive here too.
    if (event->type() == QEvent::WindowActivate && event->spontaneous()) {
        raiseRelatedWindows();
        // Asked for only when neither the form nor a widget inside it has the focus, so a field
        // the user is already in keeps it. Queued, so that the activation is dealt with first.
        if (m_window.p_fglform && !m_window.p_fglform->hasFocus() && !m_window.p_fglform->isAncestorOf(QApplication::focusWidget()))
            QMetaObject::invokeMethod(this, "activeFocus", Qt::QueuedConnection);
    } else if (event->type() == QEvent::Type(focusRestoreEventType) && m_window.p_fglform && !m_window.p_fglform->isDummy()
               && m_window.p_fglform->isEnabled() && m_window.p_fglform->currentWidget()) {
        const int state = topState(m_window.p_fglform.data());
        QWidget *widget = m_window.p_fglform->currentWidget();
        // The focus goes back only in the dialog states that take input in fields; in other states
        // the event changes nothing.
        if (state == Fgl::CONSTRUCT || state == Fgl::INPUT || state == Fgl::INPUTARRAY) {
            if (auto *table = qobject_cast<TableView *>(widget)) {
                // A table passes the focus to its open cell editor, and only during INPUTARRAY.
                // With no editor open the focus stays where it is.
                if (state == Fgl::INPUTARRAY && table->currentEditor())
                    m_window.p_fglform->setFocusOnWidget(table->currentEditor(), Qt::OtherFocusReason);
            } else {
                m_window.p_fglform->setFocusOnWidget(widget, Qt::OtherFocusReason);
            }
        }
    }
    // Both cases above only react to the event and do not consume it; the base class decides the
    // result.
    return QObject::eventFilter(watched, event);
}
