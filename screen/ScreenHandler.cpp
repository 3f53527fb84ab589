#include "ScreenHandler.h"

#include "Context.h"
#include "DashboardView.h"
#include "Diagnostics.h"
#include "FglForm.h"
#include "HostingWindow.h"
#include "HtmlEditor.h"
#include "ModalScope.h"
#include "MainFrame.h"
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
// the destructor's RUN bookkeeping only touches live ones.
QMutex s_liveMutex;
QSet<const ScreenHandler *> s_live;

bool isLive(const ScreenHandler *handler)
{
    QMutexLocker lock(&s_liveMutex);
    return s_live.contains(handler);
}

} // namespace

int ScreenHandler::cnt_screenhandler = 0;
QPointer<ScreenHandler> ScreenHandler::pendingRunParent;
int ScreenHandler::pendingRunMode = 0;
QPointer<ScreenHandler> ScreenHandler::s_launchAnimHandler;
std::atomic<bool> ScreenHandler::s_recording{false};

ScreenHandler::ScreenHandler(QObject *parent)
    : QObject(parent)
    , i_Frm(0)
{
    qRegisterMetaType<QDomDocument>("QDomDocument");
    qRegisterMetaType<Fgl::Event>("Fgl::Event");
    qRegisterMetaType<ArrayRowBatch>("ArrayRowBatch");
    MainFrame::teskdebug("ScreenHandler", "ScreenHandler", "QObject* parent");
    {
        QMutexLocker lock(&s_liveMutex);
        ++cnt_screenhandler;
        setObjectName(QString::number(cnt_screenhandler));
        s_live.insert(this);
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
    QMetaObject::invokeMethod(p_inputWatchdogTimer, "start", Qt::QueuedConnection);
    QMetaObject::invokeMethod(p_loadingBarTimer, "start", Qt::QueuedConnection);

    b_waitingForServer = 1;
    i_protocolTimeouts = 0;
}

ScreenHandler::~ScreenHandler()
{
    MainFrame::teskdebug("ScreenHandler", "~ScreenHandler", "");
    {
        QMutexLocker lock(&s_liveMutex);
        s_live.remove(this);
    }
    if (mDashboard) {
        DashboardView *view = mDashboard.data();
        mDashboard = nullptr;
        view->deleteLater();
    }

    const QList<ScreenHandler *> handlers = MainFrame::screenHandlerSnapshot();
    if (b_pendingRunMode2 && !qs_pendingRunName.isEmpty()) {
        ScreenHandler *parent = nullptr;
        if (p_runParent && handlers.contains(p_runParent.data()))
            parent = p_runParent.data();
        for (int i = 0; !parent && i < handlers.size(); ++i) {
            ScreenHandler *other = handlers.at(i);
            if (other != this && isLive(other) && other->p_pid_p == p_pid)
                parent = other;
        }
        if (parent) {
            parent->qs_pendingRunName = qs_pendingRunName;
            parent->programm_name_run = qs_pendingRunName;
            parent->b_pendingRunMode2 = true;
            parent->b_runinfo = true;
            parent->i_mode = 2;
            TESK::appendDiagnosticLog(
                QStringLiteral("mdi.log"),
                QStringLiteral("DESTRUCTOR transfer mode2 to runParent dyingHandler=%1 dyingPid=%2 "
                               "runParentHandler=%3 runParentPid=%4 programm_name_run='%5'")
                    .arg(QString::number(quintptr(this), 16))
                    .arg(p_pid)
                    .arg(QString::number(quintptr(parent), 16))
                    .arg(parent->p_pid)
                    .arg(qs_pendingRunName));
        }
        b_pendingRunMode2 = false;
        qs_pendingRunName.clear();
    }
    for (ScreenHandler *other : handlers) {
        if (other != this && isLive(other) && other->p_pid_p == p_pid)
            other->setRuninfo(0, QString(), 0, false);
    }
    // The main window takes the handler out of its registry before it deletes it; a teardown
    // may also delete the whole registry in a row, which a removal here would break.
    if (s_launchAnimHandler == this)
        s_launchAnimHandler = nullptr;

    delete p_protocolTimer;
    ql_keybuffer.clear();
    qDeleteAll(ql_context);
    ql_context.clear();
    if (p_prompt)
        p_prompt->deleteLater();
    // An editor may be running a file or colour dialog: it goes once that has returned.
    if (p_textEditor)
        ModalScope::retire(p_textEditor.data());
    // Windows without parent belong to the handler. A deleted window takes itself out of the
    // list, so the list is walked as a copy.
    const QList<QPointer<FglForm>> forms = ql_forms;
    ql_forms.clear();
    for (const QPointer<FglForm> &form : forms)
        delete form.data();
    for (const QPointer<HtmlEditor> &editor : std::as_const(m_editors)) {
        if (editor)
            ModalScope::retire(editor.data());
    }
    if (m_hostingWindow && m_hostingWindow->tabBar()->count() == 0)
        delete m_hostingWindow.data();
    p_fglform = nullptr;
    MainFrame::teskdebug("ScreenHandler", "~ScreenHandler", "cleanup complete");
}

// ---- recording log ----

void ScreenHandler::setRecording(bool on)
{
    s_recording.store(on);
}

bool ScreenHandler::isRecording()
{
    return s_recording.load();
}

namespace {
// Nesting depth of recorded slots on this thread.
thread_local int t_recordDepth = 0;
} // namespace

ScreenHandler::RecordScope::RecordScope(ScreenHandler *handler, const char *slot)
    : m_handler(handler)
    , m_slot(slot)
    , m_outermost(s_recording.load() && t_recordDepth == 0)
{
    ++t_recordDepth;
}

ScreenHandler::RecordScope::~RecordScope()
{
    --t_recordDepth;
    if (m_outermost && m_handler)
        m_handler->finish(m_slot);
}

ScreenHandler::RecordScope ScreenHandler::record(const char *slot, const QStringList &arguments)
{
    if (s_recording.load() && t_recordDepth == 0) {
        QMutexLocker lock(&m_logMutex);
        m_invocations.append({QString::fromLatin1(slot), arguments});
    }
    return RecordScope(this, slot);
}

void ScreenHandler::finish(const char *slot)
{
    emit invoked(QString::fromLatin1(slot));
}

QList<ScreenHandler::Invocation> ScreenHandler::invocations() const
{
    QMutexLocker lock(&m_logMutex);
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
    p_inputWatchdogTimer->setInterval(timing.watchdogPeriodMs);
    p_loadingBarTimer->setInterval(timing.loadingBarPeriodMs);
    if (p_protocolTimer)
        p_protocolTimer->setInterval(timing.protocolTimeoutMs);
}

void ScreenHandler::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}

qint64 ScreenHandler::now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

// ---- accessors ----

void ScreenHandler::setDirectReplySession(QObject *session)
{
    QMutexLocker lock(&m_stateMutex);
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
    return getCurrForm();
}

FglForm *ScreenHandler::currForm() const
{
    return p_fglform.data();
}

DashboardView *ScreenHandler::dashboard() const
{
    return mDashboard.data();
}

void ScreenHandler::setDashboard(DashboardView *view)
{
    mDashboard = view;
}

HtmlEditor *ScreenHandler::currentEditor() const
{
    return m_currentEditor.data();
}

bool ScreenHandler::hasOpenWindow() const
{
    for (const QPointer<FglForm> &form : ql_forms) {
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
    return ql_context.isEmpty() ? nullptr : ql_context.last();
}

FglForm *ScreenHandler::findForm(const QString &name) const
{
    for (const QPointer<FglForm> &form : ql_forms) {
        if (form && form->formName() == name)
            return form.data();
    }
    return nullptr;
}

FglForm *ScreenHandler::newestForm() const
{
    for (int i = ql_forms.size() - 1; i >= 0; --i) {
        if (ql_forms.at(i))
            return ql_forms.at(i).data();
    }
    return nullptr;
}

int ScreenHandler::topState(const FglForm *form)
{
    return form ? int(form->currentState()) : 0;
}

bool ScreenHandler::isMasterProgram() const
{
    return programm_name.contains(QLatin1String("master"), Qt::CaseInsensitive);
}

void ScreenHandler::showToast(const QString &text, int type, int durationMs) const
{
    if (MainFrame::lastmainframe)
        QMetaObject::invokeMethod(MainFrame::lastmainframe, "showToast", Qt::QueuedConnection,
                                  Q_ARG(QString, text), Q_ARG(int, type), Q_ARG(int, durationMs));
}

// ---- small slots of the current form ----

void ScreenHandler::checkFglformState()
{
    const RecordScope recordScope = record("checkFglformState");
    if (p_fglform) {
        p_fglform->checkState();
        p_fglform->checkActions();
    }
}

void ScreenHandler::setUpdatesEnabled(bool en)
{
    MainFrame::teskdebug("ScreenHandler", "setUpdatesEnabled", "bool en");
    if (p_fglform)
        p_fglform->setUserInputEnabled(en);
}

void ScreenHandler::setWaitCursor()
{
    const RecordScope recordScope = record("setWaitCursor");
    if (p_fglform)
        p_fglform->setCursor(Qt::WaitCursor);
}

void ScreenHandler::checkFields()
{
    MainFrame::teskdebug("ScreenHandler", "checkFields", "");
}

void ScreenHandler::setClearEvents()
{
    const RecordScope recordScope = record("setClearEvents");
    MainFrame::teskdebug("ScreenHandler", "setClearEvents", "");
    m_clearEvents = true;
}

// ---- protocol timer ----

void ScreenHandler::startTimerLater(QTimer *timer, int ms)
{
    QMetaObject::invokeMethod(timer, "start", Qt::QueuedConnection, Q_ARG(int, ms));
}

void ScreenHandler::startProtocolTimer()
{
    const RecordScope recordScope = record("startProtocolTimer");
    b_waitingForServer = 1;
    if (!p_protocolTimer) {
        p_protocolTimer = new QTimer;
        p_protocolTimer->moveToThread(thread());
        p_protocolTimer->setSingleShot(true);
        p_protocolTimer->setInterval(m_timing.protocolTimeoutMs);
        connect(p_protocolTimer, &QTimer::timeout, this, &ScreenHandler::protocolTimeout,
                Qt::DirectConnection);
    }
    if (!p_protocolTimer->isActive())
        startTimerLater(p_protocolTimer, m_timing.protocolTimeoutMs);
}

void ScreenHandler::stopProtocolTimer()
{
    const RecordScope recordScope = record("stopProtocolTimer");
    if (TESK::protocolTraceEnabled()) {
        fprintf(stderr, "GUI: stopProtocolTimer entered, this=%p p_fglform=%p\n",
                static_cast<void *>(this), static_cast<void *>(p_fglform.data()));
        fflush(stderr);
    }
    b_waitingForServer = 0;
    if (p_protocolTimer && p_protocolTimer->isActive())
        QMetaObject::invokeMethod(p_protocolTimer, "stop", Qt::QueuedConnection);
    i_protocolTimeouts = 0;
    if (p_fglform)
        QMetaObject::invokeMethod(p_fglform.data(), "closeMessageWithIcon", Qt::QueuedConnection);
}

void ScreenHandler::protocolTimeout()
{
    if (b_waitingForServer == 1 && i_protocolTimeouts == 0 && p_fglform)
        QMetaObject::invokeMethod(p_fglform.data(), "setMessageWithIcon", Qt::QueuedConnection,
                                  Q_ARG(QString, tr("Waiting for Server.")),
                                  Q_ARG(QString, QStringLiteral(":pics/progressbar.gif")));
    ++i_protocolTimeouts;
}

// ---- event filter ----

bool ScreenHandler::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && event->spontaneous()) {
        raiseRelatedWindows();
        if (p_fglform && !p_fglform->hasFocus() && !p_fglform->isAncestorOf(QApplication::focusWidget()))
            QMetaObject::invokeMethod(this, "activeFocus", Qt::QueuedConnection);
    } else if (event->type() == QEvent::Type(focusRestoreEventType) && p_fglform && !p_fglform->isDummy()
               && p_fglform->isEnabled() && p_fglform->currentWidget()) {
        const int state = topState(p_fglform.data());
        QWidget *widget = p_fglform->currentWidget();
        if (state == Fgl::CONSTRUCT || state == Fgl::INPUT || state == Fgl::INPUTARRAY) {
            if (auto *table = qobject_cast<TableView *>(widget)) {
                if (state == Fgl::INPUTARRAY && table->currentEditor())
                    p_fglform->setFocusOnWidget(table->currentEditor(), Qt::OtherFocusReason);
            } else {
                p_fglform->setFocusOnWidget(widget, Qt::OtherFocusReason);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
