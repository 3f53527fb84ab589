// The running client keeps the web engine, Qt Quick, QML and OpenGL out of its process until
// the first web view: then it loads its web module. Without the module a web view is a
// message and the client goes on.
#include "TestMain.h"

#include "FakeRuntime.h"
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

} // namespace

class tst_WebModuleE2e : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void idleClientMapsNoWebLibraries_data();
    void idleClientMapsNoWebLibraries();

private:
    bool start(const QString &program);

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

bool tst_WebModuleE2e::start(const QString &program)
{
    const quint16 port = FakeRuntime::freePort();
    return FakeRuntime::startClient(*m_client, program, port) && m_runtime->connectToClient(port);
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
    QString program = QStringLiteral(TESK5_PROGRAM);
    if (!withModule) {
        program = installation.filePath(QStringLiteral("tesk5"));
        QVERIFY(QFile::copy(QStringLiteral(TESK5_PROGRAM), program));
        QFile::setPermissions(program, QFile::permissions(QStringLiteral(TESK5_PROGRAM)));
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

TESK_TEST_MAIN(tst_WebModuleE2e)
#include "tst_webmodule_e2e.moc"
