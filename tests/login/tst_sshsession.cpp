/*
 * Runs TSSH sessions against an SSH server of their own, with a FakeRuntime as the program on the
 * far side. A session passes fixed stages: connection, host key, login, reverse forward, then
 * readyToLaunch, where it waits for allowExecute or cancelExecute. After that the shell starts the
 * program, which connects back through the forward, and each such connection gets an SSHTunnel
 * with its own protocol handler. The session works in its own thread, so the tests follow it
 * through recorded signals, the server's log and waits with a time limit. init resets what tests
 * share on disk and in the settings; cleanup ends a session still running.
 */
#include "TestMain.h"

#include "Diagnostics.h"
#include "FakeRuntime.h"
#include "HilfeChatForward.h"
#include "HilfeChatClient.h"
#include "LoginSlots.h"
#include "LoopbackHttpServer.h"
#include "MainFrame.h"
#include "MainFrameTeardown.h"
#include "SSHTunnel.h"
#include "ScreenHandler.h"
#include "Settings.h"
#include "SshServer.h"
#include "StderrCapture.h"
#include "TSSH.h"
#include "ThreadEnd.h"
#include "WorkingDirectory.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>

#include <atomic>
#include <memory>

namespace {

// Every signal of the session in the order the GUI thread receives them.
class Recorder : public QObject
{
public:
    // The recorder is the context object of each connection, so a signal sent from the session's
    // thread is queued and handled in the thread the recorder lives in. That is why entries needs
    // no lock, and also why it grows only while that thread runs its event loop.
    explicit Recorder(TSSH *session)
    {
        connect(session, &TSSH::authsuccess, this, [this] { add(QStringLiteral("authsuccess")); });
        connect(session, &TSSH::connection_established, this, [this] { add(QStringLiteral("connection_established")); });
        connect(session, &TSSH::readyToLaunch, this, [this](const QString &c) { add(QStringLiteral("readyToLaunch(%1)").arg(c)); });
        connect(session, &TSSH::command_executed, this, [this](const QString &c) { add(QStringLiteral("command_executed(%1)").arg(c)); });
        connect(session, &TSSH::enviorment_set, this, [this] { add(QStringLiteral("enviorment_set")); });
        connect(session, &TSSH::fail, this, [this] { add(QStringLiteral("fail")); });
        connect(session, &TSSH::authfailed, this,
                [this](int code, const QString &t) { add(QStringLiteral("authfailed(%1,%2)").arg(code).arg(t)); });
        connect(session, &TSSH::connectionfailed, this,
                [this](int code, const QString &t) { add(QStringLiteral("connectionfailed(%1,%2)").arg(code).arg(t)); });
        connect(session, &TSSH::commandnotfound, this,
                [this](int code, const QString &c) { add(QStringLiteral("commandnotfound(%1,%2)").arg(code).arg(c)); });
        connect(session, &TSSH::error, this, [this](const QString &t) { add(QStringLiteral("error(%1)").arg(t)); });
    }

    QStringList entries;

    // qWaitFor runs the event loop between its checks, which lets the queued signals in. The entry
    // must match whole, arguments included, and one that arrived earlier counts as well.
    bool waitFor(const QString &entry, int timeoutMs = 30000)
    {
        return QTest::qWaitFor([&] { return entries.contains(entry); }, timeoutMs);
    }

private:
    void add(const QString &entry) { entries.append(entry); }
};

// The GUI side of the session's questions.
class LoginPrompt : public QObject
{
    Q_OBJECT

public:
    // The answer to the next host key question. It has to be set before the session starts,
    // because the question comes during the login.
    bool acceptKey = true;
    QStringList hostKeyQuestions;
    QStringList problems;

public slots:
    // Records the question before answering it, so a declined key is counted too.
    bool confirmHostKey(QString host, QString keyType, QString fingerprint)
    {
        hostKeyQuestions.append(host + QLatin1Char(' ') + keyType + QLatin1Char(' ') + fingerprint);
        return acceptKey;
    }
    // Has no return value: for a changed key the user is told, not asked, and the session ends
    // whatever this side does.
    void reportHostKeyProblem(QString host, QString keyType, QString fingerprint, QString problem)
    {
        problems.append(QStringList{host, keyType, fingerprint, problem}.join(QLatin1Char(' ')));
    }
    // Gives no answers, so a login that succeeds with this prompt does not owe it to a reply from
    // here.
    QStringList answerPrompt(QString, QString, QString, bool) { return {}; }
};

// Read anew on each call, because the session adds lines while a test runs. A missing file gives
// empty text, which is the state init leaves.
QString startupLog()
{
    QFile file(TESK::getTemplateDir() + QStringLiteral("/startup.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Also reads the tables under /proc, which report a size of 0, so the content has to be read to
// its end and not by its size.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the folder first, since init removes .ssh and a test may write known_hosts into it right
// after. A short write counts as a failure.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QString knownHostsPath()
{
    return QDir::homePath() + QStringLiteral("/.ssh/known_hosts");
}

// The update description as the server keeps it: CRLF lines and UTF-8, over two read blocks.
QByteArray updateDescription()
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<VERSIONS>\r\n";
    // The loop goes by size, not by number of lines, and stops at the first line that reaches
    // 300000 bytes. Line ends and letters outside ASCII make a conversion on the way visible when
    // the received file is compared.
    for (int i = 0; text.size() < 300000; ++i)
        text += "<FILE NR=\"" + QByteArray::number(i) + "\">Grüße, Änderung ÿ</FILE>\r\n";
    return text + "</VERSIONS>\r\n";
}

// The addresses that listen on `port` in this network namespace.
QStringList listeningAddresses(quint16 port)
{
    QStringList addresses;
    // IPv4 and IPv6 sockets have separate tables; a look at one alone would miss half of the
    // listeners.
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        const QList<QByteArray> lines = readFile(QString::fromLatin1(table)).split('\n');
        for (const QByteArray &line : lines) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // Split at blanks, field 1 is the local address and field 3 the state. The heading
            // line drops out here as well, because its fourth word is "st".
            if (fields.size() < 4 || fields.at(3) != "0A") // LISTEN
                continue;
            const QList<QByteArray> local = fields.at(1).split(':');
            // The port stands in hexadecimal behind the colon: port 22 appears as 0016. The
            // address is returned in the kernel's own notation, not in the dotted form.
            if (local.size() == 2 && local.at(1).toUShort(nullptr, 16) == port)
                addresses.append(QString::fromLatin1(local.at(0)));
        }
    }
    return addresses;
}

} // namespace

class tst_SshSession : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void launchesTheProgramThroughTheForward();
    void failures_data();
    void failures();
    void tunnelsCarryOneConnectionEach();
    void tunnelSleepsBetweenCalls();
    void tunnelReadsWhatComesAfterAnEmptiedChannel_data();
    void tunnelReadsWhatComesAfterAnEmptiedChannel();
    void windowlessFrontCallNeedsNoGuiThread();
    void repliesOnTheChannel_data();
    void repliesOnTheChannel();
    void keepAlive_data();
    void keepAlive();
    void helpChat_data();
    void helpChat();
    void endsWhenNoScreenHandlerIsLeft();
    void startLineTooLongIsRefused();
    void keyboardInteractiveAnswersThePasswordPrompt();

private:
    // A server with the given options, its key trusted, the runtime's mode set.
    bool startServer(const SshServer::Options &options, const QString &runtimeMode = QStringLiteral("bridge"));
    // Starts a session for the test account; the prompt accepts new keys.
    TSSH *startSession(const QString &command = QStringLiteral("tesk5"), const QString &password = SshServer::password());
    // The session up to the running shell, the runtime connected through the forward.
    bool launchAndConnect(FakeRuntime &runtime);

    // A new server object for each test, made by init but not started, so that the test can choose
    // its options first.
    std::unique_ptr<SshServer> m_server;
    std::unique_ptr<TSSH> m_session;
    std::unique_ptr<Recorder> m_recorder;
    // Outlives each session, which keeps it as the target of its questions; init clears what an
    // earlier test left in it.
    LoginPrompt m_prompt;
};

void tst_SshSession::init()
{
    // With an agent within reach, one of its keys could log the user in where a test expects the
    // password to be used or refused.
    qunsetenv("SSH_AUTH_SOCK");
    // The tests search the whole log for lines such as "LOGIN ssh update fetch ok=1", so a line
    // from an earlier test would count for the next one.
    QFile::remove(TESK::getTemplateDir() + QStringLiteral("/startup.log"));
    QFile::remove(TESK::getTemplateDir() + QStringLiteral("/tesk.xml"));
    // Forgets the host keys that earlier sessions recorded; otherwise the question about a new key
    // would not come.
    QDir(QDir::homePath() + QStringLiteral("/.ssh")).removeRecursively();
    QSettings().remove(QStringLiteral("port"));
    // These values are kept in a file between tests. A keep-alive time or demonstration login left
    // over would change the sessions that follow.
    for (const char *key : {"keepalive_seconds", "demo_switch", "demo_host", "demo_user", "demo_password"})
        TESK::removeSettingsFromLocalIni(QStringLiteral("ssh"), QString::fromLatin1(key));
    m_prompt.acceptKey = true;
    m_prompt.hostKeyQuestions.clear();
    m_prompt.problems.clear();
    m_server = std::make_unique<SshServer>();
}

void tst_SshSession::cleanup()
{
    // Applies when a check failed and the test returned with its session still at work.
    // cancelExecute answers a session that waits at readyToLaunch. The wait matters because
    // destroying a QThread that still runs ends the whole program.
    if (m_session && m_session->isRunning()) {
        m_session->cancelExecute();
        m_session->deleteThread();
        QTRY_VERIFY_WITH_TIMEOUT(m_session->isFinished(), 30000);
    }
    // Taken down in the reverse order of their making: the recorder listens to the session, and
    // the session talks to the server.
    m_recorder.reset();
    m_session.reset();
    m_server.reset();
}

bool tst_SshSession::startServer(const SshServer::Options &options, const QString &runtimeMode)
{
    if (!m_server->start(options)) {
        qWarning("%s", qPrintable(m_server->error()));
        return false;
    }
    m_server->setRuntimeMode(runtimeMode);
    // The session is given host and login but no port; it finds the port in this setting. If the
    // options name none, the one the server chose is stored.
    QSettings().setValue(QStringLiteral("port"), options.port ? options.port : m_server->port());
    return true;
}

TSSH *tst_SshSession::startSession(const QString &command, const QString &password)
{
    // The object made here belongs to m_session; callers get a plain pointer that is valid until
    // cleanup or the next start.
    m_session = std::make_unique<TSSH>(m_server->host(), SshServer::user(), password, command);
    // Prompt target and recorder have to be in place before start(), because the new thread may
    // ask or send signals at once.
    m_session->setPromptTarget(&m_prompt);
    m_recorder = std::make_unique<Recorder>(m_session.get());
    m_session->start();
    return m_session.get();
}

bool tst_SshSession::launchAndConnect(FakeRuntime &runtime)
{
    // A failure names its step and what the session and the server did up to it.
    const auto failed = [this](const char *step) {
        qWarning("launch failed at: %s; session signals: %s; server log:\n%s", step,
                 qPrintable(m_recorder->entries.join(QStringLiteral(", "))), qPrintable(m_server->log()));
        return false;
    };
    // The steps depend on each other: the gate may be opened once readyToLaunch has come, the
    // program runs after that, and only the running program can tell its port.
    TSSH *session = startSession();
    if (!m_recorder->waitFor(QStringLiteral("readyToLaunch(tesk5)")))
        return failed("the session's readyToLaunch");
    session->allowExecute();
    if (!m_recorder->waitFor(QStringLiteral("command_executed(tesk5)")))
        return failed("the session's command_executed");
    // The fake program on the server reports the port through a file, so there is a wait; 0 means
    // that none came.
    const quint16 bridge = m_server->waitForRuntimePort();
    if (!bridge)
        return failed("the runtime's port file on the server");
    if (!runtime.connectToClient(bridge))
        return failed("the connection to the forwarded port");
    // An accepted connection alone does not show that the client is at the other end. The answer
    // proves that bytes pass through the forward in both directions and reach a protocol handler.
    const QByteArray answer = runtime.ask("PROTOCOL?");
    if (answer != "UIVERSION 1.0")
        return failed(answer.isEmpty() ? "the client's answer to PROTOCOL? (none)" : "the client's answer to PROTOCOL? (another)");
    return true;
}

void tst_SshSession::launchesTheProgramThroughTheForward()
{
    SshServer::Options options;
    // The update description is fetched when the server is on port 22; the row with port 2222 in
    // failures_data shows a login without the fetch.
    options.port = 22;
    QVERIFY(startServer(options));
    const QByteArray description = updateDescription();
    // Has to be there before the session starts, since the fetch is finished by the time
    // readyToLaunch arrives.
    QVERIFY(writeFile(m_server->serverDirectory() + QStringLiteral("/tesk5update_linux.xml"), description));

    TSSH *session = startSession();
    QVERIFY(m_recorder->waitFor(QStringLiteral("readyToLaunch(tesk5)")));
    // The key was asked for once and recorded.
    QCOMPARE(m_prompt.hostKeyQuestions.size(), 1);
    QVERIFY(m_prompt.hostKeyQuestions.first().startsWith(QLatin1String("127.0.0.1 ssh-ed25519 SHA256:")));
    // The line consists of host, key type and key, so index 2 is the key alone. How the host is
    // written in known_hosts therefore does not matter.
    QVERIFY(readFile(knownHostsPath()).contains(m_server->hostKeyLine().split(' ').at(2)));
    // The update description came over the login session, byte for byte.
    QVERIFY(QRegularExpression(QStringLiteral("LOGIN ssh update fetch ok=1 total=\\d+ms file=tesk5update_linux.xml\\n"))
                .match(startupLog())
                .hasMatch());
    QCOMPARE(session->updateSource(), QStringLiteral("sftp:127.0.0.1:tesk5update_linux.xml"));
    // The description was put on the server with CRLF line ends, so a transfer in some text mode
    // would fail here.
    QVERIFY(readFile(TESK::getTemplateDir() + QStringLiteral("/tesk.xml")) == description);

    session->allowExecute();
    QVERIFY(m_recorder->waitFor(QStringLiteral("command_executed(tesk5)")));
    const quint16 bridge = m_server->waitForRuntimePort();
    QVERIFY(bridge);
    FakeRuntime runtime;
    QVERIFY(runtime.connectToClient(bridge));
    QCOMPARE(runtime.ask("PROTOCOL?"), QByteArray("UIVERSION 1.0"));

    const QStringList starts = m_server->runtimeStarts();
    // One entry means that the shell started the program once and did not repeat the line.
    QCOMPARE(starts.size(), 1);
    // The captured number is the port that the program is told to connect to. Nothing may follow
    // ARGS=, as the command has no arguments.
    const QRegularExpressionMatch start =
        QRegularExpression(QStringLiteral("^AFGLPORT=(\\d+) LANG=de_DE.UTF-8 TERM=xterm ARGS=$")).match(starts.first());
    QVERIFY2(start.hasMatch(), qPrintable(starts.first()));
    const quint16 forwardPort = start.captured(1).toUShort();
    QVERIFY(forwardPort > 0);
    // Loopback only, although the server would bind any address the client named.
    const QStringList addresses = listeningAddresses(forwardPort);
    QVERIFY(!addresses.isEmpty());
    for (const QString &address : addresses)
        QVERIFY2(address == QLatin1String("0100007F") || address == QLatin1String("00000000000000000000000001000000"),
                 qPrintable(address));

    // The runtime ends: the shell ends, and so does the session.
    runtime.disconnectFromClient();
    QVERIFY(waitForThreadEnd(session, 30000));
    // The list is compared whole, so an additional signal fails as well. There is no fail at its
    // end: a program that ends by itself is a regular end of the session.
    QCOMPARE(m_recorder->entries, (QStringList{QStringLiteral("connection_established"), QStringLiteral("authsuccess"),
                                               QStringLiteral("readyToLaunch(tesk5)"), QStringLiteral("enviorment_set"),
                                               QStringLiteral("command_executed(tesk5)")}));
    // The counterpart is keyboardInteractiveAnswersThePasswordPrompt, where the same password
    // gives false here.
    QVERIFY(session->isPasswordAuthenticated());
    QVERIFY(!startupLog().contains(SshServer::password()));
}

// Each row sets up server, known host and login, and lists the complete sequence of signals and of
// numbered error lines, both in order. Most rows are the first one with a single thing changed, so
// a new case is best begun from that.
void tst_SshSession::failures_data()
{
    QTest::addColumn<int>("methods");
    QTest::addColumn<bool>("forwarding");
    QTest::addColumn<int>("port");        // of the server and in the login settings; 0: no server, port 22
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("clientKey");   // the user has a key the server accepts
    QTest::addColumn<QString>("knownHost"); // "trusted", "foreign" (another key recorded), "new" (declined)
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("demo");        // typed login is the demonstration switch word
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QList<int>>("errorLines"); // numbers of the "SSH Error N: " lines
    QTest::addColumn<bool>("fetch");

    const QString pw = SshServer::password();
    const QString ready = QStringLiteral("readyToLaunch(tesk5)");
    const QString up = QStringLiteral("connection_established");
    const QString auth = QStringLiteral("authsuccess");
    const int password = SshServer::Password;

    QTest::newRow("all well on port 22: the description is fetched")
        << password << true << 22 << pw << false << "trusted" << "tesk5" << false << QStringList{up, auth, ready}
        << QList<int>() << true;
    // The server refuses the password and then takes the key. The refusal leaves no authfailed in
    // the list, because another method was still open.
    QTest::newRow("wrong password, key accepted: one authsuccess, no fetch")
        << (password | SshServer::PublicKey) << true << 22 << "wrong" << true << "trusted" << "tesk5" << false
        << QStringList{up, auth, ready} << QList<int>() << false;
    // The server offers a method that the session does not handle, so it ends with error and fail,
    // and nothing is reported as a refused login.
    QTest::newRow("host-based only: not supported, no authfailed")
        << int(SshServer::HostBased) << true << 22 << pw << false << "trusted" << "tesk5" << false
        << QStringList{up, QStringLiteral("error(SSH Method \"8\" is not supported. Please contact BRISEL.)"),
                       QStringLiteral("fail")}
        << QList<int>{13, 7} << false;
    // Here authfailed is the last signal and no fail follows it, unlike in the row above.
    QTest::newRow("all refused: one authfailed")
        << (password | SshServer::KeyboardInteractive) << true << 22 << "wrong" << false << "trusted" << "tesk5" << false
        << QStringList{up, QStringLiteral("authfailed(1,)")} << QList<int>{7} << false;
    // connection_established comes first because the key can be compared only once the connection
    // stands. The missing authsuccess shows that the session stops before the login.
    QTest::newRow("changed host key: no login")
        << password << true << 22 << pw << false << "foreign" << "tesk5" << false
        << QStringList{up, QStringLiteral("connectionfailed(-1,127.0.0.1 (Host-Schlüssel hat sich geändert))"),
                       QStringLiteral("fail")}
        << QList<int>() << false;
    QTest::newRow("new host key declined: no login")
        << password << true << 22 << pw << false << "new" << "tesk5" << false
        << QStringList{up, QStringLiteral("connectionfailed(-1,127.0.0.1 (Host-Schlüssel abgelehnt))"),
                       QStringLiteral("fail")}
        << QList<int>() << false;
    // The login has succeeded, but the forward is requested before the gate, so readyToLaunch does
    // not appear.
    QTest::newRow("reverse forward refused")
        << password << false << 22 << pw << false << "trusted" << "tesk5" << false
        << QStringList{up, auth, QStringLiteral("error(Portforwarding konnte nicht auf dem Server initialisiert werden)"),
                       QStringLiteral("fail")}
        << QList<int>{8} << false;
    // The row that opens the gate. command_executed says that the start line was sent, not that
    // the program was found; the shell's complaint comes after it as commandnotfound.
    QTest::newRow("unknown command")
        << password << true << 22 << pw << false << "trusted" << "nosuchprog" << false
        << QStringList{up, auth, QStringLiteral("readyToLaunch(nosuchprog)"), QStringLiteral("enviorment_set"),
                       QStringLiteral("command_executed(nosuchprog)"), QStringLiteral("commandnotfound(0,nosuchprog)"),
                       QStringLiteral("fail")}
        << QList<int>() << true;
    QTest::newRow("port 2222: no fetch")
        << password << true << 2222 << pw << false << "trusted" << "tesk5" << false << QStringList{up, auth, ready}
        << QList<int>() << false;
    // The typed password is the switch word as well. The login that reaches the server comes from
    // the demo_ settings that failures() stores.
    QTest::newRow("demonstration account: its login, no fetch")
        << password << true << 22 << "demo" << false << "trusted" << "tesk5" << true << QStringList{up, auth, ready}
        << QList<int>() << false;
    // With nothing to connect to, connection_established is missing, and connectionfailed ends the
    // list without a fail.
    QTest::newRow("nothing listens")
        << password << true << 0 << pw << false << "trusted" << "tesk5" << false
        << QStringList{QStringLiteral("connectionfailed(-1,127.0.0.1)")} << QList<int>{11, 5} << false;
}

void tst_SshSession::failures()
{
    QFETCH(int, methods);
    QFETCH(bool, forwarding);
    QFETCH(int, port);
    QFETCH(QString, password);
    QFETCH(bool, clientKey);
    QFETCH(QString, knownHost);
    QFETCH(QString, command);
    QFETCH(bool, demo);
    QFETCH(QStringList, expected);
    QFETCH(QList<int>, errorLines);
    QFETCH(bool, fetch);

    SshServer::Options options;
    options.methods = methods;
    options.remoteForwarding = forwarding;
    // For port 0 the options are filled in but not used: no server is started, and the setting is
    // pointed at port 22, where nothing listens.
    options.port = quint16(port ? port : 22);
    if (port) {
        QVERIFY(startServer(options));
        QVERIFY(writeFile(m_server->serverDirectory() + QStringLiteral("/tesk5update_linux.xml"), updateDescription()));
    } else {
        QSettings().setValue(QStringLiteral("port"), 22);
    }
    if (clientKey)
        QVERIFY(m_server->installClientKey());
    // Recording the key in advance spares the question about a new host, so those rows test the
    // login alone.
    if (knownHost == QLatin1String("trusted") && port)
        QVERIFY(m_server->trustHostKey());
    // Enters a key under the server's name that is not its own, which makes the host look changed.
    if (knownHost == QLatin1String("foreign"))
        QVERIFY(writeFile(knownHostsPath(), m_server->foreignHostKeyLine() + '\n'));
    m_prompt.acceptKey = knownHost != QLatin1String("new");
    // Read after the preparations above, so the comparison at the end shows what the session
    // itself did to the file.
    const QByteArray knownHostsBefore = readFile(knownHostsPath());
    // Host, user and password stored here are those of the real test account. A login with the
    // typed word "demo" would be refused, so the row passes only if the session replaces it.
    if (demo) {
        TESK::saveSettingsToLocalIni(QStringLiteral("ssh"), QStringLiteral("demo_switch"), QStringLiteral("demo"));
        TESK::saveSettingsToLocalIni(QStringLiteral("ssh"), QStringLiteral("demo_host"), QStringLiteral("127.0.0.1"));
        TESK::saveSettingsToLocalIni(QStringLiteral("ssh"), QStringLiteral("demo_user"), SshServer::user());
        TESK::saveSettingsToLocalIni(QStringLiteral("ssh"), QStringLiteral("demo_password"), SshServer::password());
    }

    StderrCapture stderrCapture;
    // In the demonstration row the word "demo" is passed twice, as user and as password.
    m_session = std::make_unique<TSSH>(QStringLiteral("127.0.0.1"), demo ? password : SshServer::user(), password, command);
    m_session->setPromptTarget(&m_prompt);
    m_recorder = std::make_unique<Recorder>(m_session.get());
    // The session object is the context, and it lives in the test's thread, so the answer is given
    // here while the session waits in its own. Without an answer the thread would not end and the
    // wait below would run out.
    QObject::connect(m_session.get(), &TSSH::readyToLaunch, m_session.get(), [this, command] {
        // Only the unknown command is started; the others stop at the gate.
        if (command == QLatin1String("nosuchprog"))
            m_session->allowExecute();
        else
            m_session->cancelExecute();
    });
    m_session->start();
    QVERIFY(waitForThreadEnd(m_session.get(), 60000));
    const QString diagnostics = stderrCapture.text();
    stderrCapture.restore();

    QCOMPARE(m_recorder->entries, expected);
    QList<int> numbers;
    const QRegularExpression errorLine(QStringLiteral("^SSH Error (\\d+): "), QRegularExpression::MultilineOption);
    // Collects the numbers in the order of the lines, so "SSH Error 13: " followed by "SSH Error
    // 7: " gives 13, 7. Order and repetition count in the comparison.
    for (auto it = errorLine.globalMatch(diagnostics); it.hasNext();)
        numbers.append(it.next().captured(1).toInt());
    QCOMPARE(numbers, errorLines);
    // Checks both directions: a fetch that should not happen fails the row just as a missing one
    // does.
    QCOMPARE(startupLog().contains(QLatin1String("LOGIN ssh update fetch ok=1")), fetch);
    QVERIFY(!diagnostics.contains(SshServer::password()));
    if (knownHost == QLatin1String("foreign")) {
        QCOMPARE(readFile(knownHostsPath()), knownHostsBefore);
        QCOMPARE(m_prompt.problems.size(), 1);
        const QString log = m_server->log();
        // sshd logs a password login as "Accepted password for" or "Failed password for". Neither
        // may appear, because the password must not go to a host whose key has changed.
        QVERIFY2(!log.contains(QLatin1String("password for")), qPrintable(log));
    }
    // A declined key must not be recorded, or the next session would take the host as known
    // without asking.
    if (knownHost == QLatin1String("new"))
        QCOMPARE(readFile(knownHostsPath()), knownHostsBefore);
    QCOMPARE(m_session->isDemoAccount(), demo);
}

void tst_SshSession::tunnelsCarryOneConnectionEach()
{
    QVERIFY(startServer(SshServer::Options()));
    FakeRuntime first;
    QVERIFY(launchAndConnect(first));
    FakeRuntime second;
    // The second program uses the same port on the server as the first; the session tells them
    // apart by connection.
    QVERIFY(second.connectToClient(m_server->waitForRuntimePort()));
    QCOMPARE(second.ask("PROTOCOL?"), QByteArray("UIVERSION 1.0"));

    // Two carry a connection each, with a protocol session each; one waits for the next.
    QTRY_COMPARE(m_session->tunnelList().size(), 3);
    const QList<SSHTunnel *> tunnels = m_session->tunnelList();
    // Tunnels are named by number in the order of their making, and the list keeps that order.
    QCOMPARE(tunnels.at(0)->objectName(), QStringLiteral("0"));
    QCOMPARE(tunnels.at(2)->objectName(), QStringLiteral("2"));
    QVERIFY(tunnels.at(0)->protocolHandler() != tunnels.at(1)->protocolHandler());
    // What the runtime sends goes on whole, a zero byte and what follows it included.
    const QByteArray unfinished("<ENVELOPE ID=\"1\" PID=\"2\">a\0b", 27);
    first.sendRaw(unfinished);
    // The envelope is not closed, so the handler cannot process it yet and its bytes stay in
    // pendingInput, where they can be compared.
    QTRY_COMPARE(tunnels.at(0)->protocolHandler()->pendingInput(), unfinished);

    // A connection that ends takes its tunnel with it. The first program shows a screen, so
    // the session outlives the other connection: without one it would end, and all tunnels with it.
    ScreenHandler firstProgramScreen;
    {
        // The session's thread looks at this list too, so it is changed under its mutex.
        QMutexLocker locker(&MainFrame::ql_screenhandlerMutex);
        MainFrame::ql_screenhandler.append(&firstProgramScreen);
    }
    // Also runs when a check below fails. The handler lives on the stack, and the list must not
    // keep a pointer to it after the test.
    const auto unregister = qScopeGuard([&firstProgramScreen] {
        QMutexLocker locker(&MainFrame::ql_screenhandlerMutex);
        MainFrame::ql_screenhandler.removeAll(&firstProgramScreen);
    });
    // The spy has to exist before the connection ends, or the signal could pass unseen.
    QSignalSpy unbound(tunnels.at(1), &SSHTunnel::unBound);
    second.disconnectFromClient();
    QVERIFY(unbound.wait(10000));
    // The remaining two must be the same objects as before: the waiting tunnel is neither replaced
    // nor moved up to fill the gap.
    QTRY_COMPARE(m_session->tunnelList(), (QList<SSHTunnel *>{tunnels.at(0), tunnels.at(2)}));
    QVERIFY(m_session->isRunning());
}

void tst_SshSession::tunnelSleepsBetweenCalls()
{
    // The tunnel thread waits for the runtime's next line and the session's reply instead of
    // reading the channel over and over: a spinning one held the session mutex the other
    // threads wait for and slowed every call.
    QVERIFY(startServer(SshServer::Options()));
    FakeRuntime runtime;
    QVERIFY(launchAndConnect(runtime));
    SSHTunnel *tunnel = m_session->tunnelList().first();
    // Counting starts after the launch, so the reads of the login do not matter. For 20 calls the
    // limit below comes to 50 * 20 = 1000 empty reads.
    const int before = tunnel->emptyReads();
    const int calls = 20;
    for (int i = 0; i < calls; ++i)
        QCOMPARE(runtime.ask("PROTOCOL?"), QByteArray("UIVERSION 1.0"));
    // A few per call, and one per pause of the bounded wait while the test thread is held up;
    // polling made at least two hundred.
    QVERIFY2(tunnel->emptyReads() - before < 50 * calls, qPrintable(QString::number(tunnel->emptyReads() - before)));
}

void tst_SshSession::tunnelReadsWhatComesAfterAnEmptiedChannel_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<bool>("firstTakenWhole"); // the rest is sent once the session holds the first
    QTest::addColumn<QByteArray>("rest");
    QTest::addColumn<QByteArray>("answer"); // the reply line, if any
    QTest::addColumn<QByteArray>("left");   // what the session holds in the end

    // An envelope that stays open is kept by the session instead of being processed, which lets
    // the rows check exactly which bytes arrived.
    const QByteArray start("<ENVELOPE ID=\"1\" PID=\"2\">");
    // The tunnel sleeps once a read emptied the channel: what comes then must still wake it.
    QTest::newRow("a question in two pieces")
        << QByteArray("PROTO") << true << QByteArray("COL?\n") << QByteArray("UIVERSION 1.0") << QByteArray();
    // More than one read takes: the channel is read until a read comes back short.
    const QByteArray large = start + QByteArray(40000, 'x');
    // The start tag has 25 bytes, so the first piece has 40025 and the session must hold 40027 in
    // the end.
    QTest::newRow("an envelope's start longer than one read takes, then more")
        << large << true << QByteArray("yz") << QByteArray() << large + "yz";
    // Sent while the session still parses a large envelope: the tunnel waits for the batch's
    // end without watching the socket, and then reads what came meanwhile.
    const QByteArray next("<ENVELOPE ID=\"2\" PID=\"2\">");
    // The first envelope is complete and will be taken out of the input, so there is no moment at
    // which all of it can be awaited there. That is why firstTakenWhole is false and the rest is
    // sent straight away.
    QTest::newRow("the next envelope's start behind one the session parses")
        << FakeRuntime::envelope(1, 2, "<DISPLAYTO>" + QByteArray("<FIELD NAME=\"f\">v</FIELD>").repeated(200000)
                                           + "</DISPLAYTO>")
        << false << next << QByteArray() << next;
}

void tst_SshSession::tunnelReadsWhatComesAfterAnEmptiedChannel()
{
    QFETCH(QByteArray, first);
    QFETCH(bool, firstTakenWhole);
    QFETCH(QByteArray, rest);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, left);

    QVERIFY(startServer(SshServer::Options()));
    FakeRuntime runtime;
    QVERIFY(launchAndConnect(runtime));
    SSHTunnel *tunnel = m_session->tunnelList().first();
    runtime.sendRaw(first);
    // All of the first piece reached the session: the tunnel has emptied the channel.
    if (firstTakenWhole)
        QTRY_COMPARE_WITH_TIMEOUT(tunnel->protocolHandler()->pendingInput(), first, 30000);
    // In the rows that waited above, the tunnel has nothing left to read at this point, so these
    // bytes have to wake it.
    runtime.sendRaw(rest);
    // Applies to the row that asks: "PROTO" and "COL?\n" must be put together into one question,
    // as neither piece gets an answer alone.
    if (!answer.isEmpty()) {
        QCOMPARE(runtime.readLine(), answer);
        // And after its own write into the channel, the next question as well.
        QCOMPARE(runtime.ask("PROTOCOL?"), QByteArray("UIVERSION 1.0"));
    }
    // Empty in the row with the question, since a question that was answered must not stay in the
    // input.
    QTRY_COMPARE_WITH_TIMEOUT(tunnel->protocolHandler()->pendingInput(), left, 30000);
}

void tst_SshSession::repliesOnTheChannel_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QByteArray>("line");

    // The reply comes without a line feed; the tunnel adds exactly one, which marks the end of the
    // reply for the runtime.
    QTest::newRow("one line feed per reply") << "de_DE.UTF-8" << "<TRIGGERED ID=\"1\"/>" << QByteArray("<TRIGGERED ID=\"1\"/>\n");
    // A line feed escaped once is &#x0A;. Escaped again, its & becomes &amp;, and the tunnel takes
    // back that second step alone.
    QTest::newRow("double-escaped line feed is sent once escaped")
        << "de_DE.UTF-8" << "<SV>a&amp;#x0A;b</SV>" << QByteArray("<SV>a&#x0A;b</SV>\n");
    // The part behind the dot in the locale name decides: ä goes out as the two bytes C3 A4 in
    // UTF-8 and as the single byte E4 in Latin-1. The spelling utf8, without hyphen and in small
    // letters, has to be recognised too.
    QTest::newRow("de_DE.UTF-8 sends UTF-8") << "de_DE.UTF-8" << "ä" << QByteArray("\xc3\xa4\n");
    QTest::newRow("lower-case utf8 sends UTF-8") << "de_DE.utf8" << "ä" << QByteArray("\xc3\xa4\n");
    QTest::newRow("Latin-1 locale sends Latin-1") << "de_DE.8859-1" << "ä" << QByteArray("\xe4\n");
}

void tst_SshSession::windowlessFrontCallNeedsNoGuiThread()
{
    // The session of a program without a window writes a front call's answer into the channel
    // itself: the GUI thread waits on the runtime's socket alone, and the answer still comes.
    auto mainFrame = std::make_unique<MainFrame>();
    QVERIFY(startServer(SshServer::Options()));
    FakeRuntime runtime;
    QVERIFY(launchAndConnect(runtime));
    // The session ends with the connection, before the main window whose handlers it binds.
    const auto endFirst = qScopeGuard([this, &runtime, &mainFrame] {
        // The guard is declared after the runtime and the main window, so it runs before both are
        // destroyed, also when a check fails.
        runtime.disconnectFromClient();
        QVERIFY(waitForThreadEnd(m_session.get(), 30000));
        releaseMainFrame(mainFrame);
    });
    const QByteArray call = FakeRuntime::envelope(1, 4711,
                                                  "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.version\" "
                                                  "EXPECT=\"1\"><VS/></FRONTCALL>")
                            + '\n';
    runtime.sendRaw(call);
    QVERIFY(runtime.readReply().contains("<SV>tesk5</SV>"));
    SSHTunnel *tunnel = m_session->tunnelList().first();
    // Lets the first call finish completely while events are still handled here, so that the
    // rounds below begin with an idle handler.
    QTRY_VERIFY(!tunnel->protocolHandler()->batchBusy());
    for (int round = 0; round < 3; ++round) {
        runtime.sendRaw(call);
        // waitForReadyRead blocks on this one socket and does not run the event loop. An answer
        // that needed a slot in the GUI thread could not be produced meanwhile, and the wait would
        // run out.
        QVERIFY(runtime.socket()->waitForReadyRead(FakeRuntime::kPatienceMs));
        QVERIFY(runtime.readReply().contains("<SV>tesk5</SV>"));
    }
}

void tst_SshSession::repliesOnTheChannel()
{
    QFETCH(QString, encoding);
    QFETCH(QString, reply);
    QFETCH(QByteArray, line);

    QVERIFY(startServer(SshServer::Options()));
    FakeRuntime runtime;
    QVERIFY(launchAndConnect(runtime));
    SSHTunnel *tunnel = m_session->tunnelList().first();
    // Set directly on the handler, as the tunnel consults it for the encoding of what it sends.
    tunnel->protocolHandler()->setEncodingName(encoding);
    // As the protocol session delivers a reply: by name, in the caller's thread.
    QVERIFY(QMetaObject::invokeMethod(tunnel, LoginSlots::methodName(LoginSlots::tunnelSendData).constData(),
                                      Qt::DirectConnection, Q_ARG(QString, reply)));
    QVERIFY(runtime.waitForLine());
    // Compares all that has arrived, so a second line feed or a stray byte would show as well.
    QCOMPARE(runtime.unread(), line);
}

// The rules behind the rows: a missing or empty value means 30 seconds; zero, a negative number or
// text turns the function off; any other number is held between 10 and 600, so 5 becomes 10 and
// 5000 becomes 600.
void tst_SshSession::keepAlive_data()
{
    QTest::addColumn<QString>("setting"); // "absent": no key
    QTest::addColumn<int>("seconds");     // 0: off

    QTest::newRow("absent: 30 s") << "absent" << 30;
    QTest::newRow("empty: 30 s") << "" << 30;
    QTest::newRow("0: off") << "0" << 0;
    QTest::newRow("-3: off") << "-3" << 0;
    QTest::newRow("abc: off") << "abc" << 0;
    QTest::newRow("5: 10 s") << "5" << 10;
    QTest::newRow("90: 90 s") << "90" << 90;
    QTest::newRow("5000: 600 s") << "5000" << 600;
}

void tst_SshSession::keepAlive()
{
    QFETCH(QString, setting);
    QFETCH(int, seconds);

    // Nothing to do for "absent", because init has removed the key.
    if (setting != QLatin1String("absent"))
        TESK::saveSettingsToLocalIni(QStringLiteral("ssh"), QStringLiteral("keepalive_seconds"), setting);
    SshServer::Options options;
    // The server lists single packets only in its debug log, and the count of ignore messages
    // below depends on them.
    options.debugLog = true;
    // No FakeRuntime connects in this test, so the mode has to keep the shell open by itself.
    QVERIFY(startServer(options, QStringLiteral("hold")));
    // Time is moved by hand instead of being waited for. The value is atomic because the session's
    // thread reads it while the test changes it.
    std::atomic<qint64> clock{1000000};

    m_session = std::make_unique<TSSH>(m_server->host(), SshServer::user(), SshServer::password(), QStringLiteral("tesk5"));
    m_session->setPromptTarget(&m_prompt);
    // Has to be set before start(), so that the session measures by this clock from the beginning.
    m_session->setClock([&clock] { return clock.load(); });
    m_recorder = std::make_unique<Recorder>(m_session.get());
    QObject::connect(m_session.get(), &TSSH::readyToLaunch, m_session.get(), [this] { m_session->allowExecute(); });
    m_session->start();
    QVERIFY(m_recorder->waitFor(QStringLiteral("command_executed(tesk5)")));
    // The session looks at the clock once per pass of its shell loop. A pass may be half done when
    // the clock moves, so callers ask for two: the second one surely began with the new time.
    const auto passesAhead = [this](int passes) {
        const int target = m_session->shellPasses() + passes;
        return QTest::qWaitFor([&] { return m_session->shellPasses() >= target; }, 10000);
    };
    // The server's log lines end in CR LF.
    const QRegularExpression ignoreMessage(QStringLiteral("receive packet: type 2\\r?$"), QRegularExpression::MultilineOption);
    // Type 2 is the ignore message of the SSH protocol. The line end in the pattern keeps out
    // types that merely begin with 2, such as 20 and 21.
    const int ignoresBefore = m_server->log().count(ignoreMessage);

    // Where the function is off, a whole day passes instead, and still nothing may be sent.
    const qint64 step = seconds ? qint64(seconds) * 1000 : qint64(24) * 3600 * 1000;
    clock += step;
    QVERIFY(passesAhead(2));
    // The interval must be exceeded, not just reached: with 30 seconds nothing is sent after 30000
    // ms, and the first message goes out at 30001.
    QCOMPARE(m_session->keepAlivesSent(), 0);
    if (seconds) {
        clock += 1;
        QTRY_COMPARE(m_session->keepAlivesSent(), 1);
        // It reached the server as an ignore message; the timer starts again.
        QTRY_COMPARE(m_server->log().count(ignoreMessage), ignoresBefore + 1);
        // Again exactly one interval, now counted from the message just sent, so the number stays
        // at 1. Had the timer not started again, a second message would have gone out.
        clock += step;
        QVERIFY(passesAhead(2));
        QCOMPARE(m_session->keepAlivesSent(), 1);
    }
}

void tst_SshSession::helpChat_data()
{
    QTest::addColumn<bool>("serviceUp");
    QTest::newRow("two requests at once, both relayed") << true;
    QTest::newRow("service down: one line for both refusals") << false;
}

void tst_SshSession::helpChat()
{
    QFETCH(bool, serviceUp);
    LoopbackHttpServer service;
    // The service listens before the session starts, so a request cannot meet a closed port by
    // chance.
    if (serviceUp)
        QVERIFY(service.listen(HilfeChatForward::servicePort));
    QVERIFY(startServer(SshServer::Options()));
    FakeRuntime runtime;
    QVERIFY(launchAndConnect(runtime));
    // The session publishes a local port once its forward for the help chat stands; 0 means that
    // there is none.
    QTRY_VERIFY(HilfeChatClient::localPort() != 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(HilfeChatClient::localPort());

    QNetworkAccessManager network;
    // Both requests are on their way before either is awaited, so the forward has to serve two
    // connections side by side.
    std::unique_ptr<QNetworkReply> one(network.get(QNetworkRequest(QUrl(base + QStringLiteral("one")))));
    std::unique_ptr<QNetworkReply> two(network.get(QNetworkRequest(QUrl(base + QStringLiteral("two")))));
    QTRY_VERIFY_WITH_TIMEOUT(one->isFinished() && two->isFinished(), 20000);
    const QStringList refused = startupLog().split(QLatin1Char('\n')).filter(
        QRegularExpression(QStringLiteral("LOGIN ssh help chat: channel to 127.0.0.1:8771 refused: .+")));
    if (serviceUp) {
        QCOMPARE(one->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(two->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // The help-chat client's own status check may pass the forward as well.
        QStringList paths;
        for (const LoopbackHttpServer::Request &request : service.requests())
            paths << QString::fromLatin1(request.path);
        paths.removeAll(QStringLiteral("/hilfe/status"));
        // The two requests may arrive in either order, so the paths are sorted before they are
        // compared.
        paths.sort();
        QCOMPARE(paths, (QStringList{QStringLiteral("/one"), QStringLiteral("/two")}));
        QCOMPARE(refused.size(), 0);
    } else {
        // The local port accepts the connection although the service behind it is down. The
        // refused channel must end the request with an error and not leave it hanging.
        QVERIFY(one->error() != QNetworkReply::NoError);
        QVERIFY(two->error() != QNetworkReply::NoError);
        QCOMPARE(refused.size(), 1);
    }

    // The session ends: the port is withdrawn.
    runtime.disconnectFromClient();
    QVERIFY(waitForThreadEnd(m_session.get(), 30000));
    // The withdrawal may take effect a little after the thread has ended, hence the repeated
    // check.
    QTRY_COMPARE(HilfeChatClient::localPort(), quint16(0));
}

void tst_SshSession::endsWhenNoScreenHandlerIsLeft()
{
    // The runtime's shell keeps running; the session ends with the last connection all the same.
    QVERIFY(startServer(SshServer::Options(), QStringLiteral("hold")));
    FakeRuntime runtime;
    QVERIFY(launchAndConnect(runtime));
    // No ScreenHandler is registered here, unlike in tunnelsCarryOneConnectionEach, so nothing
    // keeps the session up after this connection.
    runtime.disconnectFromClient();
    QVERIFY(waitForThreadEnd(m_session.get(), 30000));
    QTRY_COMPARE(m_session->tunnelList().size(), 0);
}

void tst_SshSession::startLineTooLongIsRefused()
{
    QVERIFY(startServer(SshServer::Options()));
    // Makes a command of 1006 characters: "tesk5 " and 1000 times x.
    const QString command = QStringLiteral("tesk5 ") + QString(1000, QLatin1Char('x'));
    TSSH *session = startSession(command);
    // The gate is reached as usual; the length is objected to only after allowExecute, in place of
    // sending the line.
    QVERIFY(m_recorder->waitFor(QStringLiteral("readyToLaunch(%1)").arg(command)));
    session->allowExecute();
    QVERIFY(waitForThreadEnd(session, 30000));
    QVERIFY(m_recorder->entries.contains(QStringLiteral("fail")));
    // filter looks for part of an entry, so the test does not depend on the rest of the message.
    QVERIFY(!m_recorder->entries.filter(QStringLiteral("error(Der Startbefehl ist zu lang")).isEmpty());
    QVERIFY(m_recorder->entries.filter(QStringLiteral("command_executed")).isEmpty());
    // Checked on the server as well: not even a shortened line may have started the program.
    QCOMPARE(m_server->runtimeStarts(), QStringList());
}

void tst_SshSession::keyboardInteractiveAnswersThePasswordPrompt()
{
    SshServer::Options options;
    // The only method on offer, so the session cannot fall back on a plain password login.
    options.methods = SshServer::KeyboardInteractive;
    options.pam = true;
    QVERIFY(startServer(options));
    // This session is given no prompt target, so nobody could confirm a new key.
    QVERIFY(m_server->trustHostKey());
    // The session is not started as a thread. The test calls its steps itself, in the order they
    // need: settings with the port, connection, host key, login.
    TSSH session(m_server->host(), SshServer::user(), SshServer::password(), QStringLiteral("tesk5"));
    QSignalSpy authenticated(&session, &TSSH::authsuccess);
    session.loadSettings();
    QCOMPARE(session.connectToHost(), 0);
    QVERIFY(session.checkHostKey());
    QCOMPARE(session.auth(), 0);
    QCOMPARE(authenticated.count(), 1);
    // The password has answered the server's question, yet this method does not count as a
    // password login.
    QVERIFY(!session.isPasswordAuthenticated());
}

// The tests bind fixed ports, among them 22 and 2222, and so need a network apart from the
// machine's own.
TESK_TEST_MAIN_PRIVATE_NETWORK(tst_SshSession)
#include "tst_sshsession.moc"
