/*
 * Checks how NetBirdInstaller reads the agent's state, decides whether a host needs the mesh,
 * reconnects an offline agent and hands over an elevated install. The tests steer the fake
 * programs through files in their folder, such as status.out, and read back what was called from
 * netbird.args and pkexec.args. Results are checked as return values, as recorded calls and as
 * lines on standard error. The timing values and the saved settings are shared by the whole
 * process, so init() puts the timing and the mesh networks back before each test.
 */
#include "TestMain.h"

#include "NetBirdFakes.h"
#include "NetBirdInstaller.h"
#include "Settings.h"
#include "StderrCapture.h"
#include "TestFiles.h"

#include <QFile>

// The VPN agent driver against a fake agent on PATH.
class tst_VpnAgent : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void state_data();
    void state();
    void hostNeedsMesh_data();
    void hostNeedsMesh();
    void reconnect();
    void reconnectThatDoesNotConnect();
    void setupRefusedWithoutUsableValues_data();
    void setupRefusedWithoutUsableValues();
    void setupWithRegisteredAgent();
    void installGetsTheKeyOnStandardInput();

private:
    // Left as constructed, so init() and reconnect() can copy the default values from it.
    NetBirdInstaller::Timing m_defaults;
};

namespace {

// Gives the full path of a file in the folder of the fakes, where a test leaves answers and finds
// records.
QString file(const FakePrograms &programs, const char *name)
{
    return programs.dir() + QLatin1Char('/') + QLatin1String(name);
}

// Counts whole lines that equal the arguments. An "up" with further arguments would not count as
// "up", which is how the tests see that no key was passed.
int calls(const FakePrograms &programs, const QByteArray &arguments)
{
    return readBytes(file(programs, "netbird.args")).split('\n').count(arguments);
}

} // namespace

// Qt Test runs this before each test function and each data row, so a shortened timeout or a mesh
// network from one row does not reach the next.
void tst_VpnAgent::init()
{
    NetBirdInstaller::timing() = m_defaults;
    TESK::removeSettingsFromLocalIni(QStringLiteral("netbird"), QStringLiteral("meshNetworks"));
}

// The numbers rank what the agent says: 4 connected, 3 running but not connected, 2 login needed,
// 1 no usable answer. Only 3 and 4 count as registered. State 0, no agent at all, is checked at
// the end of state().
void tst_VpnAgent::state_data()
{
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::addColumn<bool>("hang");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("registered");

    QTest::newRow("connected, lower case") << QByteArray("management: connected\n") << QByteArray() << false << 4 << true;
    // A connected management line outweighs a NeedsLogin marker, even one that stands before it.
    QTest::newRow("connected and needs login")
        << QByteArray("NeedsLogin\nManagement: Connected\n") << QByteArray() << false << 4 << true;
    QTest::newRow("management, not connected")
        << QByteArray("Daemon version: 0.28\nManagement: Disconnected\n") << QByteArray() << false << 3 << true;
    QTest::newRow("daemon only") << QByteArray("Daemon version: 0.28\n") << QByteArray() << false << 3 << true;
    QTest::newRow("needs login") << QByteArray("Daemon version: 0.28\nNeedsLogin\n") << QByteArray() << false << 2
                                 << false;
    QTest::newRow("no marker") << QByteArray("something else\n") << QByteArray() << false << 1 << false;
    // Both output channels are searched for markers.
    QTest::newRow("markers on standard error")
        << QByteArray() << QByteArray("Management: Connected\n") << false << 4 << true;
    // The output names a connection, yet a status call that does not end in time counts as no
    // answer, hence 1 and not 4.
    QTest::newRow("status hangs") << QByteArray("Management: Connected\n") << QByteArray() << true << 1 << false;
}

void tst_VpnAgent::state()
{
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QFETCH(bool, hang);
    QFETCH(int, state);
    QFETCH(bool, registered);

    FakePrograms programs;
    programs.isolatePath();
    addFakeNetbird(programs);
    writeBytes(file(programs, "status.out"), out);
    if (!err.isEmpty())
        writeBytes(file(programs, "status.err"), err);
    if (hang) {
        writeBytes(file(programs, "status.hang"), "");
        // Keeps the hanging row short: the status call is given up after 300 ms.
        NetBirdInstaller::timing().statusMs = 300;
    }

    QCOMPARE(NetBirdInstaller::netbirdExe(), file(programs, "netbird"));
    QCOMPARE(NetBirdInstaller::readState(), state);
    QCOMPARE(NetBirdInstaller::netbirdRegistered(), registered);
    // The three calls above run "status" twice between them, in the hanging row too, so a timeout
    // is not followed by another try.
    QCOMPARE(calls(programs, "status"), 2);

    // With the program gone the state drops to 0 at once: the agent is looked up again and not
    // remembered from the calls before.
    programs.remove(QStringLiteral("netbird"));
    QCOMPARE(NetBirdInstaller::readState(), 0);
    QVERIFY(!NetBirdInstaller::netbirdRegistered());
}

void tst_VpnAgent::hostNeedsMesh_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("meshNetworks");
    QTest::addColumn<bool>("needsMesh");

    // A host that is not an IPv4 address, be it a name, an empty string or IPv6, is taken to need
    // the mesh.
    QTest::newRow("host name") << "erp.example" << "" << true;
    QTest::newRow("empty") << "" << "" << true;
    QTest::newRow("IPv6") << "fd00::5" << "" << true;
    QTest::newRow("100.64.0.1") << "100.64.0.1" << "" << true;
    QTest::newRow("100.127.255.254, blanks around") << " 100.127.255.254 " << "" << true;
    QTest::newRow("100.128.0.1") << "100.128.0.1" << "" << false;
    QTest::newRow("10.0.0.5 without mesh networks") << "10.0.0.5" << "" << false;
    QTest::newRow("10.0.0.5 in a mesh network") << "10.0.0.5" << "192.168.7.0/24, 10.0.0.0/29" << true;
    QTest::newRow("10.0.0.9 outside them") << "10.0.0.9" << "192.168.7.0/24, 10.0.0.0/29" << false;
    QTest::newRow("a broken entry is passed by") << "10.0.0.5" << "nonsense,10.0.0.4/30" << true;
}

void tst_VpnAgent::hostNeedsMesh()
{
    QFETCH(QString, host);
    QFETCH(QString, meshNetworks);
    QFETCH(bool, needsMesh);
    // Rows without mesh networks run with the setting absent, as init() has removed it.
    if (!meshNetworks.isEmpty())
        TESK::saveSettingsToLocalIni(QStringLiteral("netbird"), QStringLiteral("meshNetworks"), meshNetworks);
    QCOMPARE(NetBirdInstaller::hostLikelyNeedsMesh(host), needsMesh);
}

// Walks through the results in order: 0 mesh not needed, 1 already connected, 2 login needed, 3
// reconnected, 4 still offline. The call records add up over the whole test, so later counts
// include earlier calls.
void tst_VpnAgent::reconnect()
{
    FakePrograms programs;
    programs.isolatePath();
    addFakeNetbird(programs);
    NetBirdInstaller::timing().reconnectGapMs = 0;

    QCOMPARE(NetBirdInstaller::reconnectIfOffline(QStringLiteral("10.0.0.5")), 0);
    // For a host outside the mesh the agent is not even asked for its status.
    QCOMPARE(calls(programs, "status"), 0);
    writeBytes(file(programs, "status.out"), "Management: Connected\n");
    QCOMPARE(NetBirdInstaller::reconnectIfOffline(QStringLiteral("100.64.1.2")), 1);
    writeBytes(file(programs, "status.out"), "NeedsLogin\n");
    QCOMPARE(NetBirdInstaller::reconnectIfOffline(QStringLiteral("erp.example")), 2);
    // A connected agent and one that needs a login are both left without an "up"; a reconnect is
    // tried only for state 3.
    QCOMPARE(calls(programs, "up"), 0);

    // Registered but offline: a key-less "up", then the agent reports the connection.
    writeBytes(file(programs, "status.out"), "Daemon version: 0.28\nManagement: Disconnected\n");
    writeBytes(file(programs, "up.status"), "Management: Connected\n");
    // From here the default gap applies. The first attempt still goes through, as no "up" has run
    // before it; the second one below falls into the gap.
    NetBirdInstaller::timing().reconnectGapMs = m_defaults.reconnectGapMs;
    StderrCapture capture;
    QCOMPARE(NetBirdInstaller::reconnectIfOffline(QStringLiteral("erp.example")), 3);
    QCOMPARE(calls(programs, "up"), 1);
    QVERIFY(capture.text().contains(
        QStringLiteral(">>> NetBird: registered but offline -> keyless 'netbird up' reconnect\n")));
    QVERIFY(capture.text().contains(QStringLiteral(">>> NetBird: reconnected (Management: Connected)\n")));

    // Offline again at once: within 30 s no second attempt.
    writeBytes(file(programs, "status.out"), "Management: Disconnected\n");
    QCOMPARE(NetBirdInstaller::reconnectIfOffline(QStringLiteral("erp.example")), 4);
    // Still the one "up" from before: result 4 here comes from the gap and not from a failed
    // attempt.
    QCOMPARE(calls(programs, "up"), 1);
}

void tst_VpnAgent::reconnectThatDoesNotConnect()
{
    FakePrograms programs;
    programs.isolatePath();
    addFakeNetbird(programs);
    writeBytes(file(programs, "status.out"), "Management: Disconnected\n");
    // reconnect() may have made its attempt only moments ago, and the gap would then suppress the
    // "up" this test is about.
    NetBirdInstaller::timing().reconnectGapMs = 0;
    // No up.status is written, so the agent stays disconnected; this bounds the wait for a
    // connection to a short time.
    NetBirdInstaller::timing().connectedPollMs = 300;

    StderrCapture capture;
    QCOMPARE(NetBirdInstaller::reconnectIfOffline(QStringLiteral("erp.example")), 4);
    QCOMPARE(calls(programs, "up"), 1);
    QVERIFY(capture.text().contains(
        QStringLiteral(">>> NetBird: 'netbird up' ran but peer still not Connected -> failed\n")));
}

void tst_VpnAgent::setupRefusedWithoutUsableValues_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("key");

    QTest::newRow("blank url") << " " << "KEY";
    QTest::newRow("no key") << "https://m.test" << "";
    QTest::newRow("blank key") << "https://m.test" << " \t ";
    QTest::newRow("plain http") << "http://m.test" << "KEY";
    QTest::newRow("no host") << "https:///path" << "KEY";
    QTest::newRow("not a url") << "-rf /" << "KEY";
}

void tst_VpnAgent::setupRefusedWithoutUsableValues()
{
    QFETCH(QString, url);
    QFETCH(QString, key);
    // Even with a registered agent.
    FakePrograms programs;
    programs.isolatePath();
    addFakeNetbird(programs);
    writeBytes(file(programs, "status.out"), "Management: Connected\n");

    StderrCapture capture;
    QCOMPARE(NetBirdInstaller::setup(url, key), QStringLiteral("error"));
    // The whole output is this one line, and urls that are wrong rather than empty are reported
    // with the same words.
    QCOMPARE(capture.lines(), QStringList{QStringLiteral(">>> NetBird: empty url/key -> error")});
    // The values are checked before the agent is asked. In the other order the connected agent
    // would give "already".
    QCOMPARE(calls(programs, "status"), 0);
}

void tst_VpnAgent::setupWithRegisteredAgent()
{
    FakePrograms programs;
    programs.isolatePath();
    addFakeNetbird(programs);
    writeBytes(file(programs, "status.out"), "Daemon version: 0.28\nManagement: Connected\n");
    StderrCapture capture;
    // Blanks around the url are accepted, unlike a url of blanks alone.
    QCOMPARE(NetBirdInstaller::setup(QStringLiteral(" https://m.test "), QStringLiteral("KEY")), QStringLiteral("already"));
    QVERIFY(capture.text().contains(
        QStringLiteral(">>> NetBird: agent already installed and registered -> nothing to do\n")));
}

void tst_VpnAgent::installGetsTheKeyOnStandardInput()
{
    // pkexec records its arguments and standard input and ends with 0.
    FakePrograms programs;
    programs.isolatePath();
    const QString d = programs.dir();
    // A line "--" follows each argument, so the borders between arguments stay visible although
    // the install script itself has line breaks.
    programs.add(QStringLiteral("pkexec"),
                 "for a in \"$@\"; do printf '%s\\n--\\n' \"$a\"; done > '" + d.toUtf8() + "/pkexec.args'\n"
                 "cat > '" + d.toUtf8() + "/pkexec.stdin'\n");
    TESK::saveSettingsToLocalIni(QStringLiteral("netbird"), QStringLiteral("installScriptUrl"),
                                 QStringLiteral("https://pkgs.test/install.sh"));
    TESK::saveSettingsToLocalIni(QStringLiteral("netbird"), QStringLiteral("installScriptSha256"), QStringLiteral("ab12"));

    StderrCapture capture;
    QVERIFY(NetBirdInstaller::launchElevatedInstall(QStringLiteral("https://m.test/?a=$(id)"),
                                                    QStringLiteral("SeCrEt-Key")));
    // The key arrives as one line, ended by a line feed.
    QCOMPARE(readBytes(d + QStringLiteral("/pkexec.stdin")), QByteArray("SeCrEt-Key\n"));
    // After sh -c and the script, the second "sh" becomes $0, so the script sees the management
    // url as $1, the installer's url as $2 and its digest as $3. The $(id) must arrive unexpanded,
    // because the url is passed as an argument and not pasted into the script text.
    const QByteArray expected = "sh\n--\n-c\n--\n" + NetBirdInstaller::installScript().toUtf8()
                                + "\n--\nsh\n--\nhttps://m.test/?a=$(id)\n--\nhttps://pkgs.test/install.sh\n--\nab12\n--\n";
    QCOMPARE(readBytes(d + QStringLiteral("/pkexec.args")), expected);
    QVERIFY(!NetBirdInstaller::installScript().contains(QStringLiteral("SeCrEt")));
    const QString log = capture.text();
    QVERIFY(log.contains(QStringLiteral(">>> NetBird: install running (synchronous) -- waiting for completion...\n")));
    QVERIFY(log.contains(QStringLiteral(">>> NetBird install finished exit=0\n")));
    QVERIFY(!log.contains(QStringLiteral("SeCrEt")));

    // Without pkexec nothing runs.
    programs.remove(QStringLiteral("pkexec"));
    // A second capture, so the message is looked for only in the output of this call.
    StderrCapture missing;
    QVERIFY(!NetBirdInstaller::launchElevatedInstall(QStringLiteral("https://m.test"), QStringLiteral("K")));
    QVERIFY(missing.text().contains(QStringLiteral(">>> NetBird: could not start 'pkexec' -> skipped\n")));
}

TESK_TEST_MAIN_CORE(tst_VpnAgent)
#include "tst_vpnagent.moc"
