#include "MainFrame.h"

#include "ApplicationKeyFilter.h"
#include "ClientTcp.h"
#include "DebugWindow.h"
#include "Diagnostics.h"
#include "HeadlessPlatform.h"
#include "NotificationManager.h"
#include "ProtocolHandler.h"
#include "ScreenHandler.h"

#include <QDebug>
#include <QGuiApplication>
#include <QHash>
#include <QHostAddress>
#include <QMessageBox>
#include <QMutexLocker>
#include <QSystemTrayIcon>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

#include <cstdio>

MainFrame *MainFrame::lastmainframe = nullptr;
QList<ScreenHandler *> MainFrame::ql_screenhandler;
QRecursiveMutex MainFrame::ql_screenhandlerMutex;
bool MainFrame::b_debugmodus = false;
QString MainFrame::progName;

namespace {

// Which protocol session a registered handler belongs to; guarded by ql_screenhandlerMutex.
QHash<const ScreenHandler *, QObject *> s_handlerSessions;

constexpr int deferPollMs = 200;
constexpr qint64 deferLimitMs = 30000;

} // namespace

MainFrame::MainFrame(QWidget *parent)
    : QMainWindow(parent)
{
    lastmainframe = this;
    setWindowTitle(QStringLiteral("TESK5"));
    m_deferTimer = new QTimer(this);
    m_deferTimer->setInterval(deferPollMs);
    connect(m_deferTimer, &QTimer::timeout, this, &MainFrame::pollDeferredQuit);
    QCoreApplication::instance()->installEventFilter(new ApplicationKeyFilter(this));
}

MainFrame::~MainFrame()
{
    // The listener goes first so that no session asks this window for a handler any more.
    delete m_clientTcp;
    m_clientTcp = nullptr;
    if (lastmainframe == this)
        lastmainframe = nullptr;
}

ClientTcp *MainFrame::clientTcp() const
{
    return m_clientTcp;
}

QList<ScreenHandler *> MainFrame::screenHandlerSnapshot()
{
    QMutexLocker locker(&ql_screenhandlerMutex);
    return ql_screenhandler;
}

QObject *MainFrame::screenHandlerSession(const ScreenHandler *handler)
{
    QMutexLocker locker(&ql_screenhandlerMutex);
    return s_handlerSessions.value(handler, nullptr);
}

void MainFrame::forgetScreenHandlerSession(QObject *session)
{
    QMutexLocker locker(&ql_screenhandlerMutex);
    for (auto it = s_handlerSessions.begin(); it != s_handlerSessions.end(); ++it) {
        if (it.value() == session)
            it.value() = nullptr;
    }
}

void MainFrame::teskdebug(const char *className, const char *function, const char *arguments)
{
    if (!b_debugmodus)
        return;
    qDebug().noquote().nospace() << className << "::" << function << "(" << arguments << ")";
}

void MainFrame::teskdebug(const QString &className, const QString &function, const QString &arguments)
{
    if (!b_debugmodus)
        return;
    qDebug().noquote().nospace() << className << "::" << function << "(" << arguments << ")";
}

void MainFrame::check_new_pids()
{
    teskdebug("MainFrame", "check_new_pids", "");
    // Linking a program started by RUN to its starter needs the run records of the full
    // screen handler; the registry itself is already consistent here.
}

void MainFrame::requestScreenHandler(int pid, int p_pid)
{
    requestScreenHandler(pid, p_pid, nullptr);
}

ScreenHandler *MainFrame::requestScreenHandler(int pid, int p_pid, QObject *session)
{
    teskdebug(QStringLiteral("MainFrame"), QStringLiteral("requestScreenHandler"),
              QStringLiteral("%1, %2").arg(pid).arg(p_pid));
    auto *handler = new ScreenHandler();
    handler->pid = pid;
    handler->p_pid = p_pid;
    // Created on the calling protocol thread; it lives and runs its slots on the GUI thread.
    if (handler->thread() != thread())
        handler->moveToThread(thread());
    TESK::appendDiagnosticLog(QStringLiteral("mdi.log"),
                              QStringLiteral("REQUEST pid=%1 p_pid=%2 handlers=%3")
                                  .arg(pid)
                                  .arg(p_pid)
                                  .arg(screenHandlerSnapshot().size() + 1));
    {
        QMutexLocker locker(&ql_screenhandlerMutex);
        ql_screenhandler.append(handler);
        s_handlerSessions.insert(handler, session);
    }
    check_new_pids();
    return handler;
}

void MainFrame::removeScreenHandler(ScreenHandler *handler)
{
    {
        QMutexLocker locker(&ql_screenhandlerMutex);
        ql_screenhandler.removeAll(handler);
        s_handlerSessions.remove(handler);
    }
    // Its windows belong to the handler and close with it.
    handler->deleteLater();
}

void MainFrame::deleteScreenHandler(int pid, int p_pid)
{
    teskdebug(QStringLiteral("MainFrame"), QStringLiteral("deleteScreenHandler"),
              QStringLiteral("%1, %2").arg(pid).arg(p_pid));
    QList<ScreenHandler *> matching;
    {
        QMutexLocker locker(&ql_screenhandlerMutex);
        for (ScreenHandler *handler : std::as_const(ql_screenhandler)) {
            if (handler->pid == pid && handler->p_pid == p_pid)
                matching.append(handler);
        }
    }
    for (ScreenHandler *handler : std::as_const(matching))
        removeScreenHandler(handler);
}

void MainFrame::deleteScreenHandler(int pid, int p_pid, QObject *handler)
{
    teskdebug(QStringLiteral("MainFrame"), QStringLiteral("deleteScreenHandler"),
              QStringLiteral("%1, %2, handler").arg(pid).arg(p_pid));
    ScreenHandler *target = nullptr;
    {
        QMutexLocker locker(&ql_screenhandlerMutex);
        // Compared as an address only: the object may be gone, then it is not registered.
        for (ScreenHandler *candidate : std::as_const(ql_screenhandler)) {
            if (static_cast<QObject *>(candidate) == handler && candidate->pid == pid && candidate->p_pid == p_pid) {
                target = candidate;
                break;
            }
        }
    }
    if (target)
        removeScreenHandler(target);
}

void MainFrame::debugText(QString text)
{
    DebugWindow *window = m_clientTcp ? m_clientTcp->debugWindow() : nullptr;
    if (window && window->isVisible())
        window->textView()->append(text);
}

void MainFrame::debugClose()
{
    emit debugSignal();
}

void MainFrame::processWebSocketMessage(const QString &message)
{
    if (m_clientTcp)
        m_clientTcp->processWebSocketData(message);
}

bool MainFrame::listenToPort(quint16 port)
{
    teskdebug(QStringLiteral("MainFrame"), QStringLiteral("listenToPort"), QString::number(port));
    if (!m_clientTcp) {
        m_clientTcp = new ClientTcp(this);
        m_clientTcp->setDebugModus(b_debugmodus, this);
    }
    // Runtimes reach the client through tunnels and proxies on this machine; other hosts only
    // when the administrator opens the port on purpose.
    QHostAddress address(QHostAddress::LocalHost);
    const QString wanted = qEnvironmentVariable("TESK_LISTEN_ADDRESS").trimmed();
    if (!wanted.isEmpty()) {
        if (wanted.compare(QLatin1String("any"), Qt::CaseInsensitive) == 0)
            address = QHostAddress::Any;
        else if (!address.setAddress(wanted))
            fprintf(stderr, "MainFrame: TESK_LISTEN_ADDRESS '%s' is no address, listening on loopback\n",
                    wanted.toLocal8Bit().constData());
        if (address.isNull())
            address = QHostAddress::LocalHost;
    }
    if (m_clientTcp->listen(address, port))
        return true;

    const QString text = QStringLiteral("TESK5 cannot listen on port %1 (%2).\nIs TESK5 already running?")
                             .arg(port)
                             .arg(m_clientTcp->errorString());
    fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    TESK::appendDiagnosticLog(QStringLiteral("startup.log"),
                              QStringLiteral("SESSION listen failed port=%1 %2").arg(port).arg(m_clientTcp->errorString()));
    // Without a screen nobody could press the button.
    if (!isHeadlessPlatform())
        QMessageBox::critical(nullptr, QStringLiteral("TESK5"), text);
    return false;
}

bool MainFrame::deferQuitForSettingsUpload(void (MainFrame::*method)())
{
    if (m_deferGaveUp || !ProtocolHandler::settingsUploadInProgress())
        return false;
    if (!m_deferTimer->isActive()) {
        fprintf(stderr, "%s MainFrame: quit deferred, settings upload in progress\n", TESK::logStamp());
        showToast(QStringLiteral("Please wait - settings upload in progress..."), 0, 30000);
        m_deferredMethod = method;
        m_deferClock.start();
        m_deferTimer->start();
    }
    return true;
}

void MainFrame::pollDeferredQuit()
{
    const bool running = ProtocolHandler::settingsUploadInProgress();
    const qint64 elapsed = m_deferClock.elapsed();
    if (running && elapsed < deferLimitMs)
        return;
    m_deferTimer->stop();
    fprintf(stderr, "%s MainFrame: quit resumed after %lld ms, upload %s\n", TESK::logStamp(),
            static_cast<long long>(elapsed), running ? "still running (gave up)" : "done");
    m_deferGaveUp = running;
    if (m_deferredMethod)
        (this->*m_deferredMethod)();
}

void MainFrame::showToast(QString message, int type, int duration)
{
    if (type < 0 || type > 3)
        type = 3;
    NotificationManager::instance()->showToast(message, type, duration);
}

void MainFrame::setSystemTrayMessage(QString title, QString message)
{
    if (!m_trayIcon) {
        m_trayIcon = new QSystemTrayIcon(windowIcon(), this);
        if (QSystemTrayIcon::isSystemTrayAvailable())
            m_trayIcon->show();
    }
    m_trayIcon->showMessage(title, message, QSystemTrayIcon::Information, 10000);
}

bool MainFrame::isMasterLikeHandler(ScreenHandler *handler)
{
    Q_UNUSED(handler);
    return false;
}

void MainFrame::closeTESK()
{
}

void MainFrame::closeAction()
{
}

void MainFrame::enableDebugModus()
{
}

bool MainFrame::eventFilter(QObject *watched, QEvent *event)
{
    return QMainWindow::eventFilter(watched, event);
}
