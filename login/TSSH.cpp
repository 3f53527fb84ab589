/*
 * Carries one SSH login from the connect to the end of the remote shell, as a straight sequence in
 * run() on the worker thread, with results going out as signals. A step that fails there returns
 * early and leaves the session to the destructor; once the launch gate is reached,
 * tearDownSession() frees it whether or not the shell was started. sessionMutex serialises the
 * libssh calls once tunnels and the help-chat forward share the session, while launchGateMutex
 * guards the decision the worker sleeps on. Questions to the user are blocking calls into the
 * prompt target. The shell loop starts the first tunnel, a bound tunnel asks for the next, and
 * stopRequested ends the loop.
 */
#include "TSSH.h"

#include "Diagnostics.h"
#include "HilfeChatForward.h"
#include "LoginSlots.h"
#include "MainFrame.h"
#include "SSHTunnel.h"
#include "ScpConnector.h"
#include "Settings.h"
#include "SshDiagnostics.h"
#include "SshHostKey.h"
#include "UiHelpers.h"
#include "WorkingDirectory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QSettings>

#include <cstdio>
#include <utility>

namespace {

using SshDiagnostics::line;

constexpr long connectTimeoutSeconds = 30;
constexpr int greetingTimeoutMs = 30000;
// With one read of at most 255 bytes per pass and this pause after it, the shell loop makes at
// most about 20 passes and takes in about 5 KB a second.
constexpr unsigned long shellPollMs = 50;
constexpr int shellReadChunk = 255;

const char forwardFailedText[] = "Portforwarding konnte nicht auf dem Server initialisiert werden";

// A blocking queued call to an object of the calling thread would wait for itself for ever, so
// that case is turned into a direct call.
Qt::ConnectionType blockingTo(const QObject *target)
{
    return target->thread() == QThread::currentThread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection;
}

} // namespace

TSSH::TSSH(QString host, QString user, QString password, QString executeCommand, QObject *parent)
    : QThread(parent)
    , sessionMutex(QSharedPointer<QMutex>::create())
    , session(ssh_new())
{
    // Without a session the members stay empty; loadSettings() and connectToHost() test the
    // pointer again, so run() ends with connectionfailed.
    if (!session) {
        line(QStringLiteral("Session cant be established"));
        SshDiagnostics::error(4, nullptr);
        return;
    }
    m_host = std::move(host);
    m_user = std::move(user);
    // A buffer of its own: this thread wipes it once the login and the update fetch used it.
    m_password = SecretText::copy(password);
    SecretText::wipe(password);
    executeCommandText = std::move(executeCommand);
}

// The order matters: the worker is asked to end first, then the session users are detached under
// the mutex, and only then is the session freed, so that no tunnel is left holding a freed
// pointer. After a complete run() the session is already null and the free is skipped.
TSSH::~TSSH()
{
    if (isRunning()) {
        // Only when the owner goes while the login still runs: let it end at the gate or the shell.
        cancelExecute();
        stopRequested.storeRelease(1);
        wait(5000);
    }
    {
        QMutexLocker locker(sessionMutex.data());
        stopSessionUsers(false);
        if (session) {
            ssh_free(session);
            session = nullptr;
        }
    }
    // Destroying a QThread that still runs aborts the program, so after five seconds without an
    // end the deletion is left to its finished signal.
    if (helpChatForward) {
        if (helpChatForward->wait(5000))
            delete helpChatForward;
        else
            connect(helpChatForward, &QThread::finished, helpChatForward, &QObject::deleteLater);
        helpChatForward = nullptr;
    }
    // The tunnels are only detached; each goes once its threads ended.
    for (SSHTunnel *tunnel : std::as_const(tunnels))
        tunnel->deleteWhenFinished();
    SecretText::wipe(m_password);
}

// Hands out a copy taken under the lock; the pointers in it stay valid only until tunnelFinished()
// or the destructor lets the tunnels go.
QList<SSHTunnel *> TSSH::tunnelList() const
{
    QMutexLocker locker(sessionMutex.data());
    return tunnels;
}

// The timer starts at the first call, so the value has no meaning of its own; only differences
// between two calls count, as in the keep-alive check.
qint64 TSSH::now() const
{
    if (m_clock)
        return m_clock();
    static QElapsedTimer monotonic = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return monotonic.elapsed();
}

void TSSH::restoreCursor()
{
    // The application cursor belongs to the GUI thread.
    QCoreApplication *application = QCoreApplication::instance();
    // The cast gives null both without an application object and for a console application, and
    // then there is no cursor to restore.
    if (qobject_cast<QGuiApplication *>(application))
        QMetaObject::invokeMethod(application, [] { TESK::arrowCursor(); }, Qt::QueuedConnection);
}

void TSSH::loadSettings()
{
    if (!session) {
        line(QStringLiteral("No session established"));
        SshDiagnostics::error(20, nullptr);
        return;
    }
    const int verbosity = TESK::readSettingsFromLocalIni(QString(), QStringLiteral("debugTESK")).toInt() == 1
                              ? SSH_LOG_PROTOCOL
                              : SSH_LOG_NOLOG;
    // A port that is missing, not a number or 0 becomes 22, while a stored 2222 is kept.
    // fetchUpdateXml() later runs for port 22 only.
    const int storedPort = QSettings().value(QStringLiteral("port")).toInt();
    port = storedPort == 0 ? 22 : storedPort;

    // The demo login replaces host, user and password when both typed fields equal the configured
    // word. An absent or empty word must not match, or a login with empty fields would turn into
    // the demo login.
    const QString switchWord = TESK::readSettingsFromLocalIni(QStringLiteral("ssh"), QStringLiteral("demo_switch"));
    if (switchWord != QLatin1String("-1") && !switchWord.isEmpty() && m_user == switchWord && m_password == switchWord) {
        m_host = TESK::readSettingsFromLocalIni(QStringLiteral("ssh"), QStringLiteral("demo_host"));
        m_user = TESK::readSettingsFromLocalIni(QStringLiteral("ssh"), QStringLiteral("demo_user"));
        SecretText::wipe(m_password);
        m_password = TESK::readSettingsFromLocalIni(QStringLiteral("ssh"), QStringLiteral("demo_password"));
        demoAccount = true;
    }

    // The byte arrays are named so that the pointers passed below stay valid during the calls. The
    // timeout is a long because libssh reads a long through that pointer, unlike the int for the
    // verbosity.
    const QByteArray hostBytes = m_host.toLocal8Bit();
    const QByteArray userBytes = m_user.toLocal8Bit();
    const long timeout = connectTimeoutSeconds;
    const int noDelay = 1;
    ssh_options_set(session, SSH_OPTIONS_HOST, hostBytes.constData());
    ssh_options_set(session, SSH_OPTIONS_USER, userBytes.constData());
    ssh_options_set(session, SSH_OPTIONS_LOG_VERBOSITY, &verbosity);
    ssh_options_set(session, SSH_OPTIONS_PORT, &port);
    ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &timeout);
    // A refused TCP_NODELAY is only logged; the login goes on without it.
    if (ssh_options_set(session, SSH_OPTIONS_NODELAY, &noDelay) != SSH_OK) {
        TESK::appendDiagnosticLog(QStringLiteral("startup.log"),
                                  QStringLiteral("LOGIN ssh TCP_NODELAY not set: %1").arg(SshDiagnostics::errorText(session)));
    }
    ssh_options_set(session, SSH_OPTIONS_COMPRESSION, "zlib@openssh.com");
    ssh_options_set(session, SSH_OPTIONS_COMPRESSION_S_C, "yes");
    SshHostKey::useHomeDirectory(session);
}

int TSSH::connectToHost()
{
    if (!session) {
        line(QStringLiteral("Session is not established"));
        SshDiagnostics::error(10, nullptr);
        return -1;
    }
    // The libssh result is passed on unchanged because run() tells SSH_AGAIN, which it retries
    // once, from SSH_ERROR.
    const int result = ssh_connect(session);
    if (result != SSH_OK) {
        line(QStringLiteral("Connect failed"));
        SshDiagnostics::error(11, session);
        return result;
    }
    emit connection_established();
    return 0;
}

// Blocks this thread until the GUI thread has the user's answer. A target that is gone, or a slot
// that can't be called, counts as a refusal.
bool TSSH::askHostKey(const QString &keyType, const QString &fingerprint)
{
    QObject *target = promptTarget.data();
    bool accepted = false;
    if (!target
        || !QMetaObject::invokeMethod(target, LoginSlots::methodName(LoginSlots::confirmHostKey).constData(),
                                      blockingTo(target), Q_RETURN_ARG(bool, accepted), Q_ARG(QString, m_host),
                                      Q_ARG(QString, keyType), Q_ARG(QString, fingerprint))) {
        return false;
    }
    return accepted;
}

// Queued, not blocking: the refusal already stands, so there is no answer to wait for.
void TSSH::reportHostKey(const QString &keyType, const QString &fingerprint, const QString &problem)
{
    if (QObject *target = promptTarget.data()) {
        QMetaObject::invokeMethod(target, LoginSlots::methodName(LoginSlots::reportHostKeyProblem).constData(),
                                  Qt::QueuedConnection, Q_ARG(QString, m_host), Q_ARG(QString, keyType),
                                  Q_ARG(QString, fingerprint), Q_ARG(QString, problem));
    }
}

// Only a known key, or an unknown one the user accepts, lets the login go on. Every other way out
// leaves its reason in hostKeyRefusal, for example "server1 (Host-Schlüssel abgelehnt)", which
// run() sends with connectionfailed.
bool TSSH::checkHostKey()
{
    const SshHostKey key = SshHostKey::check(session);
    QString reason;
    switch (key.state()) {
    case SshHostKey::Known:
        return true;
    case SshHostKey::Unknown:
        if (askHostKey(key.keyType(), key.fingerprint())) {
            QString error;
            // If the key can't be recorded, the user's consent still holds for this login.
            if (!SshHostKey::record(session, &error))
                line(QStringLiteral("LOGIN ssh host key not recorded: %1").arg(error));
            return true;
        }
        reason = QStringLiteral("Host-Schlüssel abgelehnt");
        break;
    // The user is told about a changed key or one of another type but is not asked, so neither can
    // be accepted from here.
    case SshHostKey::Changed:
    case SshHostKey::OtherType:
        reason = key.state() == SshHostKey::Changed ? QStringLiteral("Host-Schlüssel hat sich geändert")
                                                    : QStringLiteral("Host-Schlüssel hat einen anderen Typ");
        reportHostKey(key.keyType(), key.fingerprint(), reason);
        break;
    case SshHostKey::Unchecked:
        reason = QStringLiteral("Host-Schlüssel nicht prüfbar");
        line(QStringLiteral("LOGIN ssh %1").arg(key.problem()));
        break;
    }
    hostKeyRefusal = QStringLiteral("%1 (%2)").arg(m_host, reason);
    return false;
}

// Tries password, then keyboard-interactive, then public key, each only if the server offers it,
// and stops at the first success. A -1 ends run().
int TSSH::auth()
{
    if (!session) {
        line(QStringLiteral("Session not established"));
        SshDiagnostics::error(12, nullptr);
        return -1;
    }
    // The "none" request is what makes the server send its list of methods; without it
    // ssh_userauth_list() has nothing to report. Its own result is not used.
    ssh_userauth_none(session, nullptr);
    const int methods = ssh_userauth_list(session, nullptr);
    line(QStringLiteral("method: %1").arg(methods));
    if (methods & SSH_AUTH_METHOD_PASSWORD) {
        if (auth_password() == SSH_AUTH_SUCCESS) {
            // Set for the password method alone: after a keyboard-interactive or public key login
            // it stays false and fetchUpdateXml() does nothing.
            passwordAuthenticated = true;
            emit authsuccess();
            return 0;
        }
        if ((methods & SSH_AUTH_METHOD_INTERACTIVE) && auth_interactive() == SSH_AUTH_SUCCESS) {
            emit authsuccess();
            return 0;
        }
    } else if (methods & SSH_AUTH_METHOD_INTERACTIVE) {
        if (auth_interactive() == SSH_AUTH_SUCCESS) {
            emit authsuccess();
            return 0;
        }
    } else if (!(methods & SSH_AUTH_METHOD_PUBLICKEY)) {
        // Reached only when the server offers none of the three methods, so nothing was tried; a
        // failed attempt ends in authfailed below instead.
        SshDiagnostics::error(13, session);
        emit error(QStringLiteral("SSH Method \"%1\" is not supported. Please contact BRISEL.").arg(methods));
        emit fail();
        return -1;
    }
    if ((methods & SSH_AUTH_METHOD_PUBLICKEY) && auth_pubkey() == SSH_AUTH_SUCCESS) {
        emit authsuccess();
        return 0;
    }
    emit authfailed(1, QString());
    return -1;
}

int TSSH::auth_password()
{
    if (!session) {
        line(QStringLiteral("Session not established"));
        SshDiagnostics::error(14, nullptr);
        return -1;
    }
    // The UTF-8 copy lives only for this call and is overwritten before the result is returned,
    // whatever that result is.
    QByteArray secret = SecretText::toUtf8(m_password);
    const int result = ssh_userauth_password(session, nullptr, secret.constData());
    secret.fill('\0');
    return result;
}

// An empty list means that no answer was given and ends the login method, whereas a list holding
// an empty string is a valid, empty answer.
bool TSSH::askPrompt(const QString &name, const QString &instruction, const QString &prompt, bool echo,
                     QByteArray *answer)
{
    QObject *target = promptTarget.data();
    QStringList answers;
    if (!target
        || !QMetaObject::invokeMethod(target, LoginSlots::methodName(LoginSlots::answerPrompt).constData(),
                                      blockingTo(target), Q_RETURN_ARG(QStringList, answers), Q_ARG(QString, name),
                                      Q_ARG(QString, instruction), Q_ARG(QString, prompt), Q_ARG(bool, echo))
        || answers.isEmpty()) {
        return false;
    }
    *answer = SecretText::toUtf8(answers.first());
    answers.first().fill(QChar(0));
    return true;
}

// SSH_AUTH_INFO means that the server has questions. Each round sets an answer for every prompt,
// and the next ssh_userauth_kbdint() call sends them and fetches the outcome or another round. A
// round without prompts, which the protocol allows, goes straight to that call.
int TSSH::auth_interactive()
{
    int result = ssh_userauth_kbdint(session, nullptr, nullptr);
    while (result == SSH_AUTH_INFO) {
        const QString name = QString::fromUtf8(ssh_userauth_kbdint_getname(session));
        const QString instruction = QString::fromUtf8(ssh_userauth_kbdint_getinstruction(session));
        if (!name.isEmpty())
            std::printf("%s\n", name.toLocal8Bit().constData());
        if (!instruction.isEmpty())
            std::printf("%s\n", instruction.toLocal8Bit().constData());
        std::fflush(stdout);
        const int prompts = ssh_userauth_kbdint_getnprompts(session);
        for (int i = 0; i < prompts; ++i) {
            char echo = 0;
            const char *promptText = ssh_userauth_kbdint_getprompt(session, unsigned(i), &echo);
            if (!promptText)
                break;
            const QString prompt = QString::fromUtf8(promptText);
            // The login password answers the password question; anything else is the user's to
            // answer, on the GUI thread. Nothing is read from a console.
            QByteArray answer;
            // The match is case-sensitive and needs a hidden prompt: "Password: " gets the login
            // password, while "Passwort: " or a visible prompt goes to the user.
            if (!echo && prompt.contains(QLatin1String("Password:")))
                answer = SecretText::toUtf8(m_password);
            else if (!askPrompt(name, instruction, prompt, echo != 0, &answer))
                return -1;
            const int set = ssh_userauth_kbdint_setanswer(session, unsigned(i), answer.constData());
            // Wiped before the result is checked, so the early return leaves no readable copy
            // either.
            answer.fill('\0');
            if (set < 0)
                return -1;
        }
        result = ssh_userauth_kbdint(session, nullptr, nullptr);
    }
    return result;
}

int TSSH::auth_pubkey()
{
    // Without a passphrase or callback, this tries the agent and the user's default key files. A
    // plain denial is an ordinary result, so only an error is logged.
    const int result = ssh_userauth_publickey_auto(session, nullptr, nullptr);
    if (result == SSH_AUTH_ERROR)
        line(QStringLiteral("AUTH ERROR ON PUBLICKEY %1").arg(SshDiagnostics::errorText(session)));
    return result;
}

// Doesn't lock by itself: sessionMutex is not recursive, and its callers already hold it. With
// exitThreads the tunnels' event loops are told to end as well; the help chat is told to quit in
// both cases.
void TSSH::stopSessionUsers(bool exitThreads)
{
    for (SSHTunnel *tunnel : std::as_const(tunnels)) {
        tunnel->detachSession();
        if (exitThreads)
            tunnel->exit(0);
    }
    if (helpChatForward) {
        helpChatForward->detachSession();
        helpChatForward->quit();
    }
}

// Sets both flags, so the latest decision replaces an earlier one, and wakes the worker waiting in
// run().
void TSSH::allowExecute()
{
    QMutexLocker locker(&launchGateMutex);
    launchAllowed = true;
    launchCancelled = false;
    launchGateCondition.wakeAll();
}

void TSSH::cancelExecute()
{
    QMutexLocker locker(&launchGateMutex);
    launchAllowed = false;
    launchCancelled = true;
    launchGateCondition.wakeAll();
}

// Needs m_password, so it must run before run() wipes it. A failed fetch is only logged and leaves
// m_updateSource empty; the launch goes on.
void TSSH::fetchUpdateXml()
{
    if (demoAccount || port != 22 || !passwordAuthenticated)
        return;
    QElapsedTimer timer;
    timer.start();
    ScpConnector fetcher(m_user, m_password, m_host, TESK::platformUpdateFile());
    bool ok = false;
    {
        // Held for the whole transfer, since the fetch uses the same libssh session.
        QMutexLocker locker(sessionMutex.data());
        ok = fetcher.receive_file(session, QStringLiteral("tesk5update.xml"));
    }
    QString text = QStringLiteral("LOGIN ssh update fetch ok=%1 total=%2ms").arg(ok ? 1 : 0).arg(timer.elapsed());
    text += ok ? QStringLiteral(" file=") + fetcher.openedFileName() : QStringLiteral(" error=") + fetcher.errorText();
    TESK::appendDiagnosticLog(QStringLiteral("startup.log"), text);
    if (ok)
        m_updateSource = QStringLiteral("sftp:%1:%2").arg(m_host, fetcher.openedFileName());
}

void TSSH::run()
{
    tunnelCounter = 0;
    loadSettings();

    int result = connectToHost();
    // SSH_AGAIN gets one more attempt, and a second SSH_AGAIN then counts as a failure.
    if (result == SSH_AGAIN) {
        result = connectToHost();
        if (result == SSH_ERROR || result == SSH_AGAIN) {
            emit connectionfailed(result, m_host);
            emit fail();
            restoreCursor();
            SshDiagnostics::error(6, session);
            return;
        }
    } else if (result == SSH_ERROR) {
        emit connectionfailed(-1, m_host);
        SshDiagnostics::error(5, session);
        return;
    }

    // Must stay ahead of auth(): the password may go only to a server whose key was accepted.
    if (!checkHostKey()) {
        emit connectionfailed(-1, hostKeyRefusal);
        emit fail();
        restoreCursor();
        ssh_disconnect(session);
        return;
    }

    if (auth() == -1) {
        restoreCursor();
        SshDiagnostics::error(7, session);
        return;
    }
    line(QStringLiteral("rc: 0"));

    // Loopback only: the runtime on the server connects to it there, nobody else may.
    int boundPort = 0;
    int forward = SSH_ERROR;
    {
        QMutexLocker locker(sessionMutex.data());
        // Port 0 lets the server choose a free port and return it in boundPort; execute() passes
        // that number to the 4GL program as AFGLPORT.
        forward = ssh_channel_listen_forward(session, "localhost", 0, &boundPort);
    }
    if (forward != SSH_OK) {
        emit error(QString::fromUtf8(forwardFailedText));
        emit fail();
        restoreCursor();
        SshDiagnostics::error(8, session);
        return;
    }

    const QStringList arguments = QCoreApplication::arguments();
    fetchUpdateXml();
    // No later step of the session logs in again: the login window keeps the password.
    SecretText::wipe(m_password);

    {
        QMutexLocker locker(&launchGateMutex);
        // The gate is reset before readyToLaunch goes out, so a decision made in reply is not
        // overwritten. The lock is released before the emit because a directly connected handler
        // calling allowExecute() would otherwise deadlock.
        launchCancelled = false;
        launchPending = true;
        launchAllowed = false;
    }
    emit readyToLaunch(executeCommandText);

    bool launch = false;
    {
        QMutexLocker locker(&launchGateMutex);
        // The flags are tested before each wait, so a decision made before the worker got here is
        // not missed and a spurious wake-up does no harm. wait() releases the mutex while
        // sleeping, which lets the GUI thread set them.
        for (;;) {
            if (launchAllowed) {
                launchPending = false;
                launch = true;
                break;
            }
            if (launchCancelled) {
                launchPending = false;
                break;
            }
            launchGateCondition.wait(&launchGateMutex);
        }
    }

    if (launch) {
        if (!arguments.contains(QStringLiteral("-squish")) && MainFrame::lastmainframe) {
            QMetaObject::invokeMethod(MainFrame::lastmainframe, LoginSlots::methodName(LoginSlots::mainWindowClose).constData(),
                                      Qt::QueuedConnection);
        }
        execute(boundPort);
    }
    // Runs after a cancelled launch too, and execute()'s result doesn't change it.
    tearDownSession();
}

// Detaches the users before the free and clears the pointer under the same lock. A queued
// requestNewThread() that comes later sees null and starts nothing, and the destructor doesn't
// free a second time.
void TSSH::tearDownSession()
{
    QMutexLocker locker(sessionMutex.data());
    stopSessionUsers(false);
    if (session) {
        if (ssh_is_connected(session))
            ssh_disconnect(session);
        ssh_free(session);
        session = nullptr;
    }
}

// Absent or empty gives 30 and text that isn't a number gives 0, which is off, as do 0 and
// negative numbers other than "-1". The rest is held between 10 and 600: "5" gives 10, "45" stays
// 45, "900" gives 600.
int TSSH::keepAliveSeconds(const QString &setting)
{
    if (setting == QLatin1String("-1") || setting.isEmpty())
        return 30;
    bool ok = false;
    int value = setting.toInt(&ok);
    if (!ok)
        value = 0;
    if (value <= 0)
        return 0;
    if (value < 10)
        return 10;
    return qMin(value, 600);
}

int TSSH::execute(int forwardPort)
{
    if (!session) {
        line(QStringLiteral("Session not established"));
        SshDiagnostics::error(15, nullptr);
        return -1;
    }
    // The start line is built whole before anything is opened: it is refused, never cut.
    QByteArray startLine;
    // The port line counts towards the limit: with port 40123 it takes 22 bytes, and with the
    // command's own newline 976 bytes of the 999 remain for the command. Bytes count, not
    // characters, so an umlaut in UTF-8 takes two.
    if (forwardPort > 0)
        startLine = "export AFGLPORT=" + QByteArray::number(forwardPort) + '\n';
    startLine += executeCommandText.toLocal8Bit() + '\n';
    if (startLine.size() > maxStartLineBytes) {
        emit error(QStringLiteral("Der Startbefehl ist zu lang (%1 Bytes, höchstens %2).")
                       .arg(startLine.size())
                       .arg(maxStartLineBytes));
        emit fail();
        return -1;
    }

    ssh_channel channel = ssh_channel_new(session);
    if (!channel)
        return -1;
    int result = ssh_channel_open_session(channel);
    if (result != SSH_OK) {
        line(QStringLiteral("Channel cannot open at Execute"));
        ssh_channel_free(channel);
        SshDiagnostics::error(16, session);
        return result;
    }
    // Neither a refused terminal size nor a refused LANG stops the start; only the shell request
    // below is essential.
    if (ssh_channel_request_pty_size(channel, "xterm", 80, 24) != SSH_OK)
        line(QStringLiteral("Cannot change PTY size"));
    if (ssh_channel_request_env(channel, "LANG", "de_DE.UTF-8") == SSH_OK)
        emit enviorment_set();
    result = ssh_channel_request_shell(channel);
    if (result != SSH_OK) {
        ssh_channel_close(channel);
        ssh_channel_free(channel);
        SshDiagnostics::error(17, session);
        return result;
    }
    // The shell's greeting is not needed; a silent shell must not hold the session for ever.
    char greeting[256];
    ssh_channel_read_timeout(channel, greeting, sizeof greeting, 0, greetingTimeoutMs);

    // From this start on another thread shares the session, so the loop below takes the mutex for
    // its libssh calls. The blocking greeting read had to come first, as holding the lock for up
    // to 30 seconds would stall the others.
    helpChatForward = new HilfeChatForward(session, sessionMutex);
    helpChatForward->moveToThread(thread());
    helpChatForward->start(QThread::InheritPriority);

    const int keepAliveMs = keepAliveSeconds(TESK::readSettingsFromLocalIni(QStringLiteral("ssh"),
                                                                            QStringLiteral("keepalive_seconds")))
                            * 1000;
    qint64 keepAliveStart = now();

    int lastRead = 0;
    bool firstPass = true;
    char buffer[shellReadChunk + 1];
    // Ends when the channel closes, at the end of the shell's output or on stopRequested. The lock
    // is taken in short pieces and never held over the sleep, so the tunnel threads get their turn
    // on the session.
    for (;;) {
        {
            QMutexLocker locker(sessionMutex.data());
            if (!ssh_channel_is_open(channel) || ssh_channel_is_eof(channel))
                break;
        }
        if (stopRequested.loadAcquire())
            break;
        {
            QMutexLocker locker(sessionMutex.data());
            lastRead = ssh_channel_read_nonblocking(channel, buffer, shellReadChunk, 0);
        }
        // With 30 seconds, the first ignore message goes out on the first pass after more than
        // 30000 ms, and the interval then starts anew. An interval of 0 skips this.
        if (keepAliveMs > 0 && now() - keepAliveStart > keepAliveMs) {
            {
                QMutexLocker locker(sessionMutex.data());
                if (session && ssh_is_connected(session)) {
                    ssh_send_ignore(session, "tesk5-keepalive");
                    m_keepAlivesSent.fetchAndAddRelaxed(1);
                }
            }
            keepAliveStart = now();
        }
        if (lastRead > 0) {
            // The log gets the shell's text, not its terminal's control sequences.
            const QByteArray shown = shellEcho.filter(QByteArray(buffer, lastRead));
            std::fwrite(shown.constData(), 1, size_t(shown.size()), stderr);
            std::fflush(stderr);
            // Searches the unfiltered bytes for the shell's complaint: for a command "prog", that
            // is "prog: command not found".
            const QString text = QString::fromUtf8(buffer, lastRead);
            if (text.contains(executeCommandText + QStringLiteral(": command not found"))) {
                emit commandnotfound(0, executeCommandText);
                emit fail();
                // A shell on a terminal does not end at the end of its input; nothing runs that
                // could still connect, so the session ends here.
                stopRequested.storeRelease(1);
            }
        }
        if (firstPass) {
            firstPass = false;
            {
                QMutexLocker locker(sessionMutex.data());
                // The start line has to precede the end of file, which closes the input direction
                // only; the shell's output is still read in later passes.
                ssh_channel_write(channel, startLine.constData(), uint32_t(startLine.size()));
                ssh_channel_send_eof(channel);
            }
            emit command_executed(executeCommandText);
            // Called after the lock is released, because it takes the same non-recursive mutex
            // itself.
            requestNewThread();
        }
        m_shellPasses.fetchAndAddRelaxed(1);
        QThread::msleep(shellPollMs);
    }

    int eof = SSH_OK;
    {
        // Still under the mutex: a tunnel started by a bind queued before the stop may use the
        // session until tearDownSession() detaches it, and libssh takes one caller at a time.
        QMutexLocker locker(sessionMutex.data());
        stopSessionUsers(true);
        ssh_channel_write(channel, "\nlogout\n", 8);
        eof = ssh_channel_send_eof(channel);
        ssh_channel_close(channel);
        ssh_channel_free(channel);
    }
    // lastRead still holds the result of the last read, so a read error is told apart from a
    // failed end of file.
    if (lastRead == SSH_ERROR) {
        SshDiagnostics::error(18, session);
        return -1;
    }
    if (eof != SSH_OK) {
        SshDiagnostics::error(19, session);
        return -1;
    }
    return 0;
}

// Creates the tunnel that waits for the next runtime connection; its bound signal calls for
// another, so one stays ready while the session lives.
void TSSH::requestNewThread()
{
    QMutexLocker locker(sessionMutex.data());
    // None after the session was taken down.
    if (!session)
        return;
    auto *tunnel = new SSHTunnel(session, sessionMutex);
    tunnel->setObjectName(QString::number(tunnelCounter++));
    // Its queued work (replies, deletion) runs where this object lives, the GUI thread.
    tunnel->protocolHandler()->moveToThread(thread());
    // An object can only be moved away by the thread it lives in, so this must happen here, in the
    // thread that created it.
    tunnel->moveToThread(thread());
    // Connected before the start: a runtime already waiting is accepted at once.
    connect(tunnel, LoginSlots::signalText(LoginSlots::tunnelBound).constData(), this,
            LoginSlots::slotText(LoginSlots::sessionRequestNewThread).constData(), Qt::QueuedConnection);
    connect(tunnel, LoginSlots::signalText(LoginSlots::tunnelUnBound).constData(), this,
            LoginSlots::slotText(LoginSlots::sessionDeleteThread).constData(), Qt::QueuedConnection);
    connect(tunnel, &QThread::finished, this, &TSSH::tunnelFinished, Qt::QueuedConnection);
    // Listed before the start and under the lock, so that stopSessionUsers() finds a tunnel as
    // soon as it can use the session.
    tunnels.append(tunnel);
    tunnel->start(QThread::NormalPriority);
}

void TSSH::tunnelFinished()
{
    // sender() is set only while a signal is being delivered; a plain call would find no tunnel
    // and return.
    auto *tunnel = qobject_cast<SSHTunnel *>(sender());
    if (!tunnel)
        return;
    {
        QMutexLocker locker(sessionMutex.data());
        // Taken off the list under the lock before it is released for deletion, so
        // stopSessionUsers() can't reach a deleted tunnel.
        tunnels.removeAll(tunnel);
    }
    tunnel->deleteWhenFinished();
}

// Runs when a tunnel unbinds, but ends the session only once no screen handler is left. The shell
// loop sees the flag on its next pass.
void TSSH::deleteThread()
{
    QMutexLocker locker(&MainFrame::ql_screenhandlerMutex);
    if (MainFrame::ql_screenhandler.isEmpty())
        stopRequested.storeRelease(1);
}
