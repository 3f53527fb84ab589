// Forms nested far beyond any real one, sent by every road a form takes into the running
// client: each is refused with one line and the program gets its answers (the client took
// minutes, or died of its stack writing the form out).
#include "TestMain.h"

#include "BuiltPaths.h"
#include "FakeRuntime.h"
#include "ProcessMemory.h"

#include <QFileInfo>
#include <QProcess>

#include <memory>

namespace {

constexpr int programId = 4760;
constexpr int levels = 20000;

const QByteArray versionCall = "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.version\" EXPECT=\"1\"><VS/></FRONTCALL>";

QByteArray deepForm()
{
    return "<FORM name=\"f_deep\">" + QByteArray("<VBox>").repeated(levels)
           + "<Grid><Label text=\"Tief\" posX=\"0\" posY=\"0\" gridWidth=\"4\"/></Grid>"
           + QByteArray("</VBox>").repeated(levels) + "</FORM>";
}

QByteArray window(const QByteArray &form)
{
    return "<OPENWINDOWWITHFORM WINDOW=\"w_deep\" SOURCE=\"f_deep\" ID=\"1\" X=\"1\" Y=\"1\" H=\"10\" W=\"50\">" + form
           + "</OPENWINDOWWITHFORM>";
}

} // namespace

class tst_FormNestingE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void deepFormIsRefused_data();
    void deepFormIsRefused();

private:
    std::unique_ptr<QProcess> m_client;
    std::unique_ptr<FakeRuntime> m_runtime;
};

void tst_FormNestingE2e::initTestCase()
{
    QVERIFY2(QFileInfo::exists(builtClient()), qPrintable(builtClient()));
}

void tst_FormNestingE2e::init()
{
    const quint16 port = FakeRuntime::freePort();
    m_client = std::make_unique<QProcess>();
    QVERIFY(FakeRuntime::startClient(*m_client, builtClient(), port));
    m_runtime = std::make_unique<FakeRuntime>();
    QVERIFY(m_runtime->connectToClient(port));
}

void tst_FormNestingE2e::cleanup()
{
    m_runtime.reset();
    FakeRuntime::stopClient(*m_client);
    if (QTest::currentTestFailed())
        qInfo().noquote() << QString::fromLocal8Bit(m_client->readAllStandardError()).right(3000);
    m_client.reset();
}

void tst_FormNestingE2e::deepFormIsRefused_data()
{
    QTest::addColumn<QByteArray>("commands");

    QTest::newRow("form element of a new window") << window(deepForm());
    QTest::newRow("form text of a new window")
        << window("<XMLFORM>" + deepForm().toBase64() + "</XMLFORM>");
    QTest::newRow("stored form shown later")
        << "<OPENFORM NAME=\"f_deep\">" + deepForm()
               + "</OPENFORM><CREATEWINDOW NAME=\"w_deep\" ID=\"1\" STYLE=\"main\" X=\"1\" Y=\"1\" H=\"10\" W=\"40\" "
                 "SOURCE=\"f_deep\"/><DISPLAYFORM FORMNAME=\"f_deep\"/>";
}

void tst_FormNestingE2e::deepFormIsRefused()
{
    QFETCH(QByteArray, commands);

    m_runtime->sendEnvelope(1, programId, "<PROGRAMSTARTUP PROGRAMNAME=\"./deep\"/>" + commands);
    // The front call's answer waits for the program's next wait, as with any shown form.
    m_runtime->sendEnvelope(2, programId, versionCall);
    m_runtime->sendEnvelope(3, programId, "<WAITFOREVENT/>");
    const QByteArray reply = m_runtime->readReply();
    QVERIFY2(reply.contains("<SV>tesk5</SV>"), reply.constData());

    // One line, from whichever reader met the form first.
    QByteArray errors;
    QTRY_VERIFY2_WITH_TIMEOUT((errors += m_client->readAllStandardError()).contains("nested deeper than 256 levels refused"),
                              errors.right(2000).constData(), 10000);
    QCOMPARE(errors.count("nested deeper than"), 1);
    const qint64 peak = peakResidentKiB(m_client->processId());
    QVERIFY2(peak > 0 && peak < 300 * 1024, qPrintable(QStringLiteral("%1 KiB").arg(peak)));
    QCOMPARE(m_client->state(), QProcess::Running);
}

TESK_TEST_MAIN_CORE(tst_FormNestingE2e)
#include "tst_formnesting_e2e.moc"
