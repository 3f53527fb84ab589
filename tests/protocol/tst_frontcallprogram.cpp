/*
 * Starts the real program for each test, sends it front calls through a fake runtime and compares
 * the replies byte for byte. init() prepares an empty settings folder and a program object that is
 * not started yet; each test calls start() itself, after writing any settings it needs. cleanup()
 * then drops the program.
 */
#include "TestMain.h"

#include "data/frontcalls/ProgramUnderTest.h"

#include <QDir>
#include <QFile>

// Front calls end to end: a fake runtime talks to the running tesk5 over loopback.
class TestFrontCallProgram : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void reply_data();
    void reply();
    void noReplyWithoutExpect();
    void lastSortFromSettingsFile();

private:
    QScopedPointer<ProgramUnderTest> m_program;
};

namespace {

// Writes a reply with the exact line breaks and indents the program uses. It does not fit a reply
// without values, which has <SVS/> on one line; that row spells out its text.
QByteArray replyOf(const QList<QByteArray> &values)
{
    QByteArray text = "<TRIGGERED ID=\"-123\">\n <SVS>\n";
    for (const QByteArray &value : values)
        text += "  <SV>" + value + "</SV>\n";
    return text + " </SVS>\n</TRIGGERED>";
}

} // namespace

void TestFrontCallProgram::init()
{
    // The folder is made anew before the program starts, so no saved sort of an earlier test can
    // change the default "1 DESC".
    QDir(QDir::homePath() + QStringLiteral("/.tesk")).removeRecursively();
    QDir().mkpath(QDir::homePath() + QStringLiteral("/.tesk"));
    m_program.reset(new ProgramUnderTest);
}

void TestFrontCallProgram::cleanup()
{
    m_program.reset();
}

void TestFrontCallProgram::reply_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("expect");
    QTest::addColumn<QByteArray>("params");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("known call") << QByteArray("ui.tesk.settingsonserver") << 1 << QByteArray() << replyOf({"1"});
    QTest::newRow("unknown call, EXPECT 2") << QByteArray("ui.tesk.nothing") << 2 << QByteArray("<V>x</V>")
                                            << QByteArray("<TRIGGERED ID=\"-123\">\n <SVS/>\n</TRIGGERED>");
    QTest::newRow("action VERSION") << QByteArray("ui.tesk.action") << 1 << QByteArray("<V>VERSION</V>")
                                    << replyOf({"5.1.166"});
    QTest::newRow("unknown sub-action") << QByteArray("ui.tesk.action") << 2 << QByteArray("<V>NOPE</V>")
                                        << replyOf({"1", "Unknown action"});
    QTest::newRow("get_last_sort without a saved sort")
        << QByteArray("ui.tesk.get_last_sort") << 1 << QByteArray("<V>orders</V>") << replyOf({"1 DESC"});
}

void TestFrontCallProgram::reply()
{
    QFETCH(QByteArray, name);
    QFETCH(int, expect);
    QFETCH(QByteArray, params);
    QFETCH(QByteArray, expected);

    QString why;
    if (!m_program->start(&why))
        QFAIL(qPrintable(why));
    m_program->frontCall(name, expect, params);
    QCOMPARE(m_program->runtime.readReply(), expected);
}

void TestFrontCallProgram::noReplyWithoutExpect()
{
    QString why;
    if (!m_program->start(&why))
        QFAIL(qPrintable(why));
    m_program->frontCall("ui.tesk.settingsonserver", 0);
    // With EXPECT 0 even a call that has an answer must stay silent; half a second without data
    // counts as silence.
    QVERIFY(m_program->runtime.expectSilence(500));
    // The connection still serves the next call, and nothing of the first is in its way.
    m_program->frontCall("ui.tesk.action", 1, "<V>VERSION</V>", 2);
    QCOMPARE(m_program->runtime.readReply(), replyOf({"5.1.166"}));
}

void TestFrontCallProgram::lastSortFromSettingsFile()
{
    QFile ini(QDir::homePath() + QStringLiteral("/.tesk/settings.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The saved index counts from zero and the reply from one, so 2 comes back as "3 ASC".
    ini.write("[orders]\nsortIndicator=ASC\nsortLogicalIndex=2\nsortUpdatedAt=100\n");
    ini.close();

    QString why;
    // Started only now, so that the settings file is complete when the program first reads it.
    if (!m_program->start(&why))
        QFAIL(qPrintable(why));
    m_program->frontCall("ui.tesk.get_last_sort", 1, "<V>orders</V>");
    QCOMPARE(m_program->runtime.readReply(), replyOf({"3 ASC"}));
}

TESK_TEST_MAIN(TestFrontCallProgram)
#include "tst_frontcallprogram.moc"
