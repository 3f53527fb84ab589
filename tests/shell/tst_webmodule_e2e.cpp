// The running client keeps the web engine, Qt Quick, QML and OpenGL out of its process until
// the first web view, and Qt Multimedia until the first sound: then it loads the module that
// holds them. Without the module a web view is a message, a sound is not played, and the client
// goes on.
#include "TestMain.h"

#include "BuiltPaths.h"
#include "FakeRuntime.h"
#include "ReplyText.h"
#include "TestFiles.h"
#include "WebLibraries.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int programId = 4742;

QByteArray chartCall(const QByteArray &file)
{
    return "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.openchartwindow\" EXPECT=\"1\"><VS><V>bar</V><V>" + file
           + "</V></VS></FRONTCALL><WAITFOREVENT/>";
}

const QByteArray chartOpened("<TRIGGERED ID=\"-123\"><SVS><SV>0</SV></SVS></TRIGGERED>");

QByteArray soundCall(const QByteArray &file)
{
    return "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.playsound\" EXPECT=\"1\"><VS><V>" + file
           + "</V></VS></FRONTCALL><WAITFOREVENT/>";
}

QByteArray answer(const char *value)
{
    return QByteArray("<TRIGGERED ID=\"-123\"><SVS><SV>") + value + "</SV></SVS></TRIGGERED>";
}

} // namespace

class tst_WebModuleE2e : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void idleClientMapsNoWebLibraries_data();
    void idleClientMapsNoWebLibraries();
    void browserWithoutTheEngineIsNone_data();
    void browserWithoutTheEngineIsNone();
    void firstSoundLoadsTheSoundModule_data();
    void firstSoundLoadsTheSoundModule();

private:
    bool start(const QString &program, const QString &helperProcess = QString());

    std::unique_ptr<QProcess> m_client;
    std::unique_ptr<FakeRuntime> m_runtime;
    QString m_log;
};

void tst_WebModuleE2e::init()
{
    m_client = std::make_unique<QProcess>();
    m_runtime = std::make_unique<FakeRuntime>();
    m_log.clear();
    // The client shares the test's temporary directory: the chart's data file.
    QFile data(QDir::temp().filePath(QStringLiteral("umsatz.dat")));
    QVERIFY(data.open(QIODevice::WriteOnly));
    data.write("T|\nJan|1,5\nFeb|2\n");
}

void tst_WebModuleE2e::cleanup()
{
    m_runtime.reset();
    FakeRuntime::stopClient(*m_client);
    if (QTest::currentTestFailed())
        qInfo().noquote() << (m_log + QString::fromLocal8Bit(m_client->readAllStandardError())).right(6000);
    m_client.reset();
}

bool tst_WebModuleE2e::start(const QString &program, const QString &helperProcess)
{
    const quint16 port = FakeRuntime::freePort();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Qt 6.4's GStreamer backend crashes making a player where GStreamer's base plugins are
    // missing (as on the test machines); the FFmpeg backend needs nothing beyond Qt's packages.
    environment.insert(QStringLiteral("QT_MEDIA_BACKEND"), QStringLiteral("ffmpeg"));
    // A module binds every name it takes from the program when it is loaded: one the program does
    // not export then fails the load here instead of ending the client at the first call.
    environment.insert(QStringLiteral("LD_BIND_NOW"), QStringLiteral("1"));
    if (!helperProcess.isEmpty())
        environment.insert(QStringLiteral("QTWEBENGINEPROCESS_PATH"), helperProcess);
    return FakeRuntime::startClient(*m_client, program, port, {}, environment) && m_runtime->connectToClient(port);
}

void tst_WebModuleE2e::idleClientMapsNoWebLibraries_data()
{
    QTest::addColumn<bool>("withModule");
    QTest::newRow("installed with its web module") << true;
    QTest::newRow("web module missing") << false;
}

void tst_WebModuleE2e::idleClientMapsNoWebLibraries()
{
    QFETCH(bool, withModule);
    // Outside the build tree only the program's own folder is searched for the module.
    QTemporaryDir installation;
    QString program = builtClient();
    if (!withModule) {
        program = installation.filePath(QStringLiteral("tesk5"));
        QVERIFY(QFile::copy(builtClient(), program));
        QFile::setPermissions(program, QFile::permissions(builtClient()));
    }
    QVERIFY(start(program));
    m_runtime->sendEnvelope(1, programId,
                            "<PROGRAMSTARTUP PROGRAMNAME=\"./charts\"/><CREATEWINDOW NAME=\"w_charts\" ID=\"1\" "
                            "STYLE=\"main\" X=\"1\" Y=\"1\" H=\"10\" W=\"40\" SOURCE=\"charts\"/>");
    // A chart without data makes no web view either.
    m_runtime->sendEnvelope(2, programId, chartCall("nofile.dat"));
    QCOMPARE(m_runtime->readReply(20000), QByteArray("<TRIGGERED ID=\"-123\"><SVS><SV>1</SV></SVS></TRIGGERED>"));
    const qint64 pid = m_client->processId();
    QCOMPARE(webLibrariesMapped(QString::number(pid)), QStringList());

    m_runtime->sendEnvelope(3, programId, chartCall("umsatz.dat"));
    QCOMPARE(m_runtime->readReply(20000), chartOpened);
    const QStringList mapped = webLibrariesMapped(QString::number(pid));
    if (withModule) {
        QVERIFY2(mapped.contains(QStringLiteral("libtesk_webviews.so")), qPrintable(mapped.join(QLatin1Char(' '))));
        QVERIFY2(!mapped.filter(QStringLiteral("libQt6WebEngineCore.so")).isEmpty(), qPrintable(mapped.join(QLatin1Char(' '))));
    } else {
        QCOMPARE(mapped, QStringList());
        QTRY_VERIFY_WITH_TIMEOUT((m_log += QString::fromLocal8Bit(m_client->readAllStandardError()))
                                     .contains(QStringLiteral("web views are not available")),
                                 20000);
        // One line, however many web views are asked for.
        m_runtime->sendEnvelope(4, programId, chartCall("umsatz.dat"));
        QCOMPARE(m_runtime->readReply(20000), chartOpened);
        m_log += QString::fromLocal8Bit(m_client->readAllStandardError());
        QCOMPARE(m_log.count(QStringLiteral("web views are not available")), 1);
    }
    QVERIFY(m_client->state() == QProcess::Running);
}

void tst_WebModuleE2e::browserWithoutTheEngineIsNone_data()
{
    QTest::addColumn<bool>("withModule");
    QTest::addColumn<QString>("helperProcess"); // QTWEBENGINEPROCESS_PATH; empty: the engine's own
    QTest::newRow("web module missing") << false << QString();
    QTest::newRow("the engine's helper process missing") << true << QStringLiteral("/nonexistent/QtWebEngineProcess");
}

void tst_WebModuleE2e::browserWithoutTheEngineIsNone()
{
    QFETCH(bool, withModule);
    QFETCH(QString, helperProcess);
    // Outside the build tree only the program's own folder is searched for the module.
    QTemporaryDir installation;
    QString program = builtClient();
    if (!withModule) {
        program = installation.filePath(QStringLiteral("tesk5"));
        QVERIFY(QFile::copy(builtClient(), program));
        QFile::setPermissions(program, QFile::permissions(builtClient()));
    }
    QVERIFY(start(program, helperProcess));
    m_runtime->sendEnvelope(1, programId,
                            "<PROGRAMSTARTUP PROGRAMNAME=\"./browser\"/><CREATEWINDOW NAME=\"w_browser\" ID=\"1\" "
                            "STYLE=\"main\" X=\"1\" Y=\"1\" H=\"10\" W=\"40\" SOURCE=\"browser\"/>");
    const QByteArray create = "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.browser.create\" EXPECT=\"1\"><VS/></FRONTCALL>"
                              "<WAITFOREVENT/>";
    // No number for a browser that was never made, however often one is asked for.
    m_runtime->sendEnvelope(2, programId, create);
    QCOMPARE(m_runtime->readReply(20000), answer("408"));
    m_runtime->sendEnvelope(3, programId, create);
    QCOMPARE(m_runtime->readReply(20000), answer("408"));
    m_runtime->sendEnvelope(4, programId,
                            "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.browser.openurl\" EXPECT=\"1\"><VS><V>0</V>"
                            "<V>x.html</V></VS></FRONTCALL><WAITFOREVENT/>");
    QCOMPARE(m_runtime->readReply(20000), answer("408"));
    // The client goes on answering the program.
    m_runtime->sendEnvelope(5, programId,
                            "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.version\" EXPECT=\"1\"><VS/></FRONTCALL>"
                            "<WAITFOREVENT/>");
    QCOMPARE(replyValues(m_runtime->readReply(20000)), QStringList{QStringLiteral("tesk5")});
    QTRY_VERIFY_WITH_TIMEOUT((m_log += QString::fromLocal8Bit(m_client->readAllStandardError()))
                                 .contains(QStringLiteral("web views are not available")),
                             20000);
    QCOMPARE(m_log.count(QStringLiteral("web views are not available")), 1);
    QVERIFY(m_client->state() == QProcess::Running);
}

void tst_WebModuleE2e::firstSoundLoadsTheSoundModule_data()
{
    QTest::addColumn<bool>("withModule");
    QTest::newRow("installed with its sound module") << true;
    QTest::newRow("sound module missing") << false;
}

void tst_WebModuleE2e::firstSoundLoadsTheSoundModule()
{
    QFETCH(bool, withModule);
    // An installation outside the build tree: the program, the sound it is asked to play and,
    // in the first row, the sound module next to it.
    QTemporaryDir installation;
    const QString program = installation.filePath(QStringLiteral("tesk5"));
    QVERIFY(QFile::copy(builtClient(), program));
    QFile::setPermissions(program, QFile::permissions(builtClient()));
    if (withModule)
        QVERIFY(QFile::copy(builtPath("TESK_SOUND_MODULE"), installation.filePath(QStringLiteral("libtesk_sounds.so"))));
    QVERIFY(writeSilentWave(installation.filePath(QStringLiteral("beep.wav"))));
    QVERIFY(start(program));
    m_runtime->sendEnvelope(1, programId, "<PROGRAMSTARTUP PROGRAMNAME=\"./sounds\"/>");
    // A sound that is not there loads nothing.
    m_runtime->sendEnvelope(2, programId, soundCall("nosound.wav"));
    QCOMPARE(m_runtime->readReply(20000), answer("0"));
    const QString pid = QString::number(m_client->processId());
    QCOMPARE(webLibrariesMapped(pid), QStringList());

    m_runtime->sendEnvelope(3, programId, soundCall("beep.wav"));
    QCOMPARE(m_runtime->readReply(20000), answer(withModule ? "1" : "0"));
    const QStringList mapped = webLibrariesMapped(pid);
    if (withModule) {
        QVERIFY2(!mapped.filter(QStringLiteral("libQt6Multimedia.so")).isEmpty(), qPrintable(mapped.join(QLatin1Char(' '))));
        QVERIFY2(mapped.contains(QStringLiteral("libtesk_sounds.so")), qPrintable(mapped.join(QLatin1Char(' '))));
    } else {
        QCOMPARE(mapped, QStringList());
        // One line, however many sounds are asked for.
        m_runtime->sendEnvelope(4, programId, soundCall("beep.wav"));
        QCOMPARE(m_runtime->readReply(20000), answer("0"));
        QTRY_VERIFY_WITH_TIMEOUT((m_log += QString::fromLocal8Bit(m_client->readAllStandardError()))
                                     .contains(QStringLiteral("sounds are not available")),
                                 20000);
        QCOMPARE(m_log.count(QStringLiteral("sounds are not available")), 1);
    }
    QVERIFY(m_client->state() == QProcess::Running);
}

TESK_TEST_MAIN(tst_WebModuleE2e)
#include "tst_webmodule_e2e.moc"
