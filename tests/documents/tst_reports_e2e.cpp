// Report front calls against the running client: the template info file and report generation,
// with templates made by the office suite and results read back by it.
#include "TestMain.h"
#include "TestFiles.h"

#include "FakeRuntime.h"
#include "OfficeFixture.h"
#include "ReplyText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int programId = 4750;

QByteArray frontCall(const QByteArray &name, const QStringList &params)
{
    QByteArray values;
    for (const QString &param : params)
        values += "<V>" + param.toHtmlEscaped().toUtf8() + "</V>";
    return "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"" + name + "\" EXPECT=\"2\"><VS>" + values + "</VS></FRONTCALL>";
}

// Lines of a CSV export without the empty cells at their ends.
QStringList csvRows(const QString &csv)
{
    QStringList rows;
    for (QString line : csv.split('\n', Qt::SkipEmptyParts)) {
        line.remove('\r');
        while (line.endsWith(','))
            line.chop(1);
        rows << line;
    }
    return rows;
}

} // namespace

class tst_ReportsE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void templateInfo_data();
    void templateInfo();
    void reportIsWritten();
    void refusedTemplates_data();
    void refusedTemplates();

private:
    QStringList call(const QByteArray &name, const QStringList &params);
    void placeTemplate(const QString &name);

    QTemporaryDir m_fixtures;
    std::unique_ptr<QProcess> m_client;
    std::unique_ptr<FakeRuntime> m_runtime;
    int m_envelope = 0;
};

void tst_ReportsE2e::initTestCase()
{
    QVERIFY2(QFileInfo::exists(QStringLiteral(TESK5_PROGRAM)), TESK5_PROGRAM);
    QVERIFY2(!OfficeFixture::program().isEmpty(), "soffice is not installed");
    QVERIFY(m_fixtures.isValid());
    QVERIFY(OfficeFixture::convert({OfficeFixture::sourcePath("tests/documents/data/bericht.fods")}, "ods",
                                   m_fixtures.path()));
}

void tst_ReportsE2e::init()
{
    const quint16 port = FakeRuntime::freePort();
    m_client = std::make_unique<QProcess>();
    QVERIFY(FakeRuntime::startClient(*m_client, QStringLiteral(TESK5_PROGRAM), port));
    m_runtime = std::make_unique<FakeRuntime>();
    QVERIFY(m_runtime->connectToClient(port));
}

void tst_ReportsE2e::cleanup()
{
    m_runtime.reset();
    FakeRuntime::stopClient(*m_client);
    if (QTest::currentTestFailed())
        qInfo().noquote() << QString::fromLocal8Bit(m_client->readAllStandardError()).right(6000);
    m_client.reset();
    QDir temp = QDir::temp();
    for (const QString &file : temp.entryList({"*.ods", "*.txt", "*.sed"}, QDir::Files))
        temp.remove(file);
}

QStringList tst_ReportsE2e::call(const QByteArray &name, const QStringList &params)
{
    m_runtime->sendEnvelope(++m_envelope, programId, frontCall(name, params));
    // A report runs the office package through unpacking and packing: patience on a loaded machine.
    const QByteArray reply = m_runtime->readReply(120000);
    if (replyId(reply) != QLatin1String("-123"))
        qWarning("unexpected reply: %s", reply.constData());
    return replyValues(reply);
}

void tst_ReportsE2e::placeTemplate(const QString &name)
{
    QFile::remove(tempPath(name));
    QVERIFY(QFile::copy(m_fixtures.filePath("bericht.ods"), tempPath(name)));
}

void tst_ReportsE2e::templateInfo_data()
{
    QTest::addColumn<QString>("templateFile");
    QTest::addColumn<QString>("infoName");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("infoFile"); // in the transfer directory; empty: none written

    QTest::newRow("template of the office suite") << "bericht.ods" << "info.txt" << "1" << "info.txt";
    QTest::newRow("directory part of the name is dropped") << "bericht.ods" << "/x/y/info.txt" << "1" << "info.txt";
    QTest::newRow("missing template") << "fehlt.ods" << "info.txt" << "0" << "";
    QTest::newRow("no file name") << "bericht.ods" << ".." << "0" << "";
}

void tst_ReportsE2e::templateInfo()
{
    QFETCH(QString, templateFile);
    QFETCH(QString, infoName);
    QFETCH(QString, answer);
    QFETCH(QString, infoFile);

    placeTemplate("bericht.ods");
    QFile::remove(tempPath("info.txt"));
    QCOMPARE(call("ui.tesk.checkodffile", {templateFile, infoName}), QStringList{answer});
    if (infoFile.isEmpty()) {
        QVERIFY(!QFileInfo::exists(tempPath("info.txt")));
        return;
    }
    QCOMPARE(fileBytes(tempPath(infoFile)), QByteArray("EBENEN:012\n0:KUNDE\n1:ARTNR\n2:MENGE\n"));
    // The template was unpacked elsewhere and that folder is gone.
    QVERIFY(!QFileInfo::exists(tempPath("bericht")));
    QCOMPARE(QDir::temp().entryList({"checkodf_*"}, QDir::Dirs), QStringList{});
}

void tst_ReportsE2e::reportIsWritten()
{
    placeTemplate("bericht.ods");
    writeBytes(tempPath("daten.sed"), "@KUNDE%/Meier@#\n@1ARTNR%/A-1@#\n@1_1MENGE%/5@#\n@2ARTNR%/B-2@#\n");
    writeBytes(tempPath("out.ods"), "stale");

    QCOMPARE(call("ui.tesk.repgen", {"bericht.ods", "daten.sed", "out.ods"}), (QStringList{"0", "0"}));
    const QStringList rows = csvRows(OfficeFixture::spreadsheetCsv(tempPath("out.ods")));
    QVERIFY2(rows.contains("Artikel,Menge"), qPrintable(rows.join(" | ")));
    QCOMPARE(rows.last(), QStringLiteral("Ende"));
    QVERIFY(!rows.join('\n').contains("[P1["));
    QCOMPARE(QDir::temp().entryList({"repgen_*"}, QDir::Dirs), QStringList{});
}

void tst_ReportsE2e::refusedTemplates_data()
{
    QTest::addColumn<QString>("templateFile");
    QTest::addColumn<QByteArray>("content"); // empty: a copy of the office template

    QTest::newRow("template is no archive") << "kaputt.ods" << QByteArray("plain text");
    QTest::newRow("template of another kind") << "bericht.pdf" << QByteArray();
    QTest::newRow("template missing") << "fehlt.ods" << QByteArray("-");
}

void tst_ReportsE2e::refusedTemplates()
{
    QFETCH(QString, templateFile);
    QFETCH(QByteArray, content);

    if (content.isEmpty())
        placeTemplate(templateFile);
    else if (content != "-")
        writeBytes(tempPath(templateFile), content);
    writeBytes(tempPath("daten.sed"), "@KUNDE%/Meier@#\n");
    QCOMPARE(call("ui.tesk.repgen", {templateFile, "daten.sed", "out.ods"}), (QStringList{"500", "0"}));
    QVERIFY(!QFileInfo::exists(tempPath("out.ods")));
    QFile::remove(tempPath(templateFile));
}

TESK_TEST_MAIN_CORE(tst_ReportsE2e)
#include "tst_reports_e2e.moc"
