/*
 * Starts the real client for each test, sends it the setup call as the runtime would and compares
 * the XML reply. Behind the reply, the client runs the fake pkexec, which in turn runs the install
 * script against the fake agent. The tests then read the files those programs leave and the
 * client's standard error. Fakes and socket must be in place before the client starts and stay
 * until it has ended, which init() and cleanup() see to.
 */
#include "TestMain.h"

#include "../protocol/data/frontcalls/ProgramUnderTest.h"
#include "LoopbackHttpServer.h"
#include "NetBirdFakes.h"
#include "Settings.h"
#include "TestFiles.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocalServer>

// "NETBIRD_SETUP" sent to the running client: the result words, one elevated install per run,
// the setup key kept off every command line, with fake agent and pkexec on PATH.
class tst_VpnAgentE2e : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void emptyValuesAreAnError();
    void registeredAgentIsLeftAlone();
    void refusedElevationIsSkipped();
    void installRunsOncePerRun();
    void downloadedInstallScript_data();
    void downloadedInstallScript();

private:
    QByteArray setup(const QByteArray &url, const QByteArray &key);
    QString stderrText();
    // pkexec runs its arguments (exit code `refuse` instead when not 0), with the script's
    // fixed agent and socket paths pointed into the fake directory.
    void addPkexec(int refuse = 0);
    QString path(const char *name) const { return m_programs->dir() + QLatin1Char('/') + QLatin1String(name); }

    // The client depends on the fakes and the socket; cleanup() resets the three in the reverse
    // order of their making.
    QScopedPointer<FakePrograms> m_programs;
    QScopedPointer<ProgramUnderTest> m_client;
    QScopedPointer<QLocalServer> m_socket;
    // What the client has written to standard error so far. Reading the process drains it, so the
    // text is gathered here for later checks.
    QByteArray m_stderr;
};

namespace {

// The reply to a front call that returns a single value, here the result word of the setup.
QByteArray replyOf(const QByteArray &value)
{
    return "<TRIGGERED ID=\"-123\">\n <SVS>\n  <SV>" + value + "</SV>\n </SVS>\n</TRIGGERED>";
}

// Mixed case makes the key easy to tell from other text when logs and command lines are searched
// for it.
const QByteArray secretKey = "SeCrEtKeY-4711";

} // namespace

void tst_VpnAgentE2e::init()
{
    // Settings left by an earlier test, such as a script url and digest, must not reach this run
    // of the client.
    QDir(QDir::homePath() + QStringLiteral("/.tesk")).removeRecursively();
    QDir().mkpath(QDir::homePath() + QStringLiteral("/.tesk"));
    m_programs.reset(new FakePrograms);
    // Done before the client starts, as a child process takes over the PATH its parent has at that
    // moment.
    m_programs->isolatePath();
    m_socket.reset(new QLocalServer);
    // addPkexec() points the script's agent socket path at this listener, so the script finds a
    // socket there without a real agent service.
    QVERIFY(m_socket->listen(path("netbird.sock")));
    m_stderr.clear();
    m_client.reset(new ProgramUnderTest);
    QString why;
    if (!m_client->start(&why))
        QFAIL(qPrintable(why));
}

void tst_VpnAgentE2e::cleanup()
{
    // The client goes first, while the socket and the folder it may still use exist.
    m_client.reset();
    m_socket.reset();
    m_programs.reset();
}

QByteArray tst_VpnAgentE2e::setup(const QByteArray &url, const QByteArray &key)
{
    m_client->frontCall("ui.tesk.action", 1, "<V>NETBIRD_SETUP</V><V>" + url + "</V><V>" + key + "</V>");
    // The long wait covers a whole install: the reply comes after it, so tests can read the
    // install's files right away.
    return m_client->runtime.readReply(20000);
}

QString tst_VpnAgentE2e::stderrText()
{
    m_stderr += m_client->process.readAllStandardError();
    return QString::fromUtf8(m_stderr);
}

void tst_VpnAgentE2e::addPkexec(int refuse)
{
    const QByteArray d = m_programs->dir().toUtf8();
    m_programs->add(QStringLiteral("pkexec"),
                    "printf '%s\\n' \"$@\" >> '" + d + "/pkexec.args'\n"
                    "[ " + QByteArray::number(refuse) + " -ne 0 ] && exit " + QByteArray::number(refuse) + "\n"
                    "shift 2\n"
                    "script=$(printf '%s' \"$1\" | sed -e 's#/usr/bin/netbird#" + d + "/netbird#g' -e 's#/usr/local/bin/netbird#"
                        + d + "/none#g' -e 's#/var/run/netbird.sock#" + d + "/netbird.sock#g')\n"
                    "shift\n"
                    "exec sh -c \"$script\" \"$@\"\n");
}

void tst_VpnAgentE2e::emptyValuesAreAnError()
{
    QCOMPARE(setup("", "k"), replyOf("error"));
    // Reply and standard error travel on separate channels, so the log line may arrive after the
    // reply and has to be waited for.
    QTRY_VERIFY(stderrText().contains(QStringLiteral(">>> NetBird: empty url/key -> error\n")));
}

void tst_VpnAgentE2e::registeredAgentIsLeftAlone()
{
    addFakeNetbird(*m_programs);
    writeBytes(path("status.out"), "Daemon version: 0.28\nManagement: Connected\n");
    addPkexec();
    QCOMPARE(setup("https://m.test", "k"), replyOf("already"));
    // The fake creates this file on its first call, so its absence shows that no elevation was
    // asked for.
    QVERIFY(!QFileInfo::exists(path("pkexec.args")));
}

// A refusal uses up the attempt as well: the second call gives the same word but a different log
// line, and pkexec is not started again.
void tst_VpnAgentE2e::refusedElevationIsSkipped()
{
    addFakeNetbird(*m_programs);
    writeBytes(path("status.out"), "NeedsLogin\n");
    addPkexec(1);
    QCOMPARE(setup("https://m.test", "k"), replyOf("skipped"));
    QTRY_VERIFY(stderrText().contains(QStringLiteral(">>> NetBird install finished exit=1\n")));
    QCOMPARE(setup("https://m.test", "k"), replyOf("skipped"));
    QTRY_VERIFY(stderrText().contains(QStringLiteral(">>> NetBird: already attempted this session -> skip\n")));
    // One call records "sh" twice, but the first stands at the start of the file with no line feed
    // before it, so it gives one match. A second call would add two more.
    QCOMPARE(readBytes(path("pkexec.args")).count("\nsh\n"), 1);
}

void tst_VpnAgentE2e::installRunsOncePerRun()
{
    addFakeNetbird(*m_programs);
    writeBytes(path("status.out"), "NeedsLogin\n");
    addPkexec();
    const QString injected = QDir::tempPath() + QStringLiteral("/injected");
    // If a shell evaluated the url anywhere on its way, touch would create the file; ${IFS} stands
    // in for the blank between command and path.
    const QByteArray url = "https://m.test/?a=$(touch${IFS}" + injected.toUtf8() + ")";

    // The blanks around url and key must be gone by the time the agent gets them, as the next two
    // checks show.
    QCOMPARE(setup(" " + url + " ", " " + secretKey + " "), replyOf("started"));
    QCOMPARE(readBytes(path("up.url")), url);
    QCOMPARE(readBytes(path("up.key")), secretKey + "\n");
    QVERIFY(!QFileInfo::exists(injected));
    // The key file's private folder is gone again.
    const QString keyFile = QString::fromUtf8(readBytes(path("up.keyfile")));
    QVERIFY(!keyFile.isEmpty());
    // The agent recorded where its key file lay; not just the file but the folder around it has to
    // be gone after the install.
    QVERIFY(!QFileInfo::exists(QFileInfo(keyFile).path()));
    const QByteArray agentCalls = readBytes(path("netbird.args"));
    // The order counts: the service is installed and started before "up", and "up" gets a key
    // file's path in place of the key.
    QVERIFY(agentCalls.contains("service install\nservice start\nup --management-url " + url + " --setup-key-file "));

    QCOMPARE(setup(url, secretKey), replyOf("skipped"));
    QTRY_VERIFY(stderrText().contains(QStringLiteral(">>> NetBird: already attempted this session -> skip\n")));
    // No waiting needed: this line was written before the skip line on the same stream, and
    // stderrText() keeps earlier output.
    QVERIFY(stderrText().contains(QStringLiteral(">>> NetBird install finished exit=0\n")));

    // The key is on no command line and in no log.
    QVERIFY(!readBytes(path("pkexec.args")).contains(secretKey));
    QVERIFY(!agentCalls.contains(secretKey));
    QVERIFY(!stderrText().contains(QString::fromUtf8(secretKey)));
}

void tst_VpnAgentE2e::downloadedInstallScript_data()
{
    QTest::addColumn<bool>("rightDigest");
    QTest::newRow("right digest") << true;
    QTest::newRow("wrong digest") << false;
}

// The vendor's script may run only if its SHA-256 equals the configured one. With a wrong digest
// neither the script nor an agent leaves a trace, and the reply is "skipped".
void tst_VpnAgentE2e::downloadedInstallScript()
{
    QFETCH(bool, rightDigest);
    // No agent yet; the vendor's script puts it in place.
    FakePrograms templates;
    const QString agent = addFakeNetbird(templates);
    writeBytes(templates.dir() + QStringLiteral("/status.out"), "NeedsLogin\n");
    const QByteArray script = "cp '" + agent.toUtf8() + "' '" + path("netbird").toUtf8() + "'\n"
                              "echo ran > '" + path("vendor.ran").toUtf8() + "'\n";
    LoopbackHttpServer vendor;
    QVERIFY(vendor.listen());
    LoopbackHttpServer::Response response;
    response.body = script;
    vendor.setResponse("/install.sh", response);
    // The wrong digest is well formed but belongs to the script with one more character. Upper
    // case shows that the comparison does not depend on the case of the hex digits.
    const QByteArray digest = QCryptographicHash::hash(rightDigest ? script : script + "#", QCryptographicHash::Sha256).toHex().toUpper();
    // The client is already running at this point, so it has to read these settings when the setup
    // is called and not at its start.
    TESK::saveSettingsToLocalIni(QStringLiteral("netbird"), QStringLiteral("installScriptUrl"),
                                 vendor.baseUrl() + QStringLiteral("install.sh"));
    TESK::saveSettingsToLocalIni(QStringLiteral("netbird"), QStringLiteral("installScriptSha256"),
                                 QString::fromLatin1(digest));
    addPkexec();

    QCOMPARE(setup("https://m.test", secretKey), replyOf(rightDigest ? "started" : "skipped"));
    // The script is fetched once in both rows: the digest can only be checked on what was
    // downloaded.
    QCOMPARE(vendor.requestsFor("/install.sh").size(), 1);
    QCOMPARE(QFileInfo::exists(path("vendor.ran")), rightDigest);
    QCOMPARE(QFileInfo::exists(path("netbird")), rightDigest);
}

TESK_TEST_MAIN(tst_VpnAgentE2e)
#include "tst_vpnagent_e2e.moc"
