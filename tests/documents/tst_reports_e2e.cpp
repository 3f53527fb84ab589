// Report front calls against the running client: the template info file and report generation,
// with templates made by the office suite and results read back by it.
#include "TestMain.h"
#include "BuiltPaths.h"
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

// Parameters are escaped, so a&b travels as <V>a&amp;b</V>; the name goes in as it is. EXPECT
// stays 2 even for ui.tesk.checkodffile, which answers with one value.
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
    // Only lines with no characters at all are skipped here. A line of commas alone is trimmed to
    // an empty string below and kept, so blank spreadsheet rows still show up in the result.
    for (QString line : csv.split('\n', Qt::SkipEmptyParts)) {
        line.remove('\r');
        // For example ",5,," becomes ",5": leading commas stay, because they tell the column.
        while (line.endsWith(','))
            line.chop(1);
        rows << line;
    }
    return rows;
}

} // namespace

// Each test row gets its own client process and connection, while the converted template is made
// once and copied from m_fixtures.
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
    void diagramDrawnWhileTheReportWaits();
    void deepTemplatesAreRefused_data();
    void deepTemplatesAreRefused();

private:
    QStringList call(const QByteArray &name, const QStringList &params, int deadlineMs = 120000);
    void placeTemplate(const QString &name);

    // Holds the converted bericht.ods for the whole run, outside the reach of cleanup(), and is
    // deleted with the test object.
    QTemporaryDir m_fixtures;
    std::unique_ptr<QProcess> m_client;
    std::unique_ptr<FakeRuntime> m_runtime;
    // Raised before each send, so the first envelope is 1. It keeps counting across tests although
    // each has a new client.
    int m_envelope = 0;
};

// If one of these checks fails, Qt Test runs none of the tests, so a missing client or office
// suite is reported once.
void tst_ReportsE2e::initTestCase()
{
    QVERIFY2(QFileInfo::exists(builtClient()), qPrintable(builtClient()));
    QVERIFY2(!OfficeFixture::program().isEmpty(), "soffice is not installed");
    QVERIFY(m_fixtures.isValid());
    QVERIFY(OfficeFixture::convert({OfficeFixture::sourcePath("tests/documents/data/bericht.fods")}, "ods",
                                   m_fixtures.path()));
}

// The port is chosen first because the client is started with it and the runtime then connects to
// the same one.
void tst_ReportsE2e::init()
{
    const quint16 port = FakeRuntime::freePort();
    m_client = std::make_unique<QProcess>();
    QVERIFY(FakeRuntime::startClient(*m_client, builtClient(), port));
    m_runtime = std::make_unique<FakeRuntime>();
    QVERIFY(m_runtime->connectToClient(port));
}

// The connection is closed before the client is stopped. The error output has to be read before
// m_client is reset, and only its last 6000 characters are shown.
void tst_ReportsE2e::cleanup()
{
    m_runtime.reset();
    FakeRuntime::stopClient(*m_client);
    if (QTest::currentTestFailed())
        qInfo().noquote() << QString::fromLocal8Bit(m_client->readAllStandardError()).right(6000);
    m_client.reset();
    QDir temp = QDir::temp();
    // *.odt is not in this list, so tests that use such files delete them on their own.
    for (const QString &file : temp.entryList({"*.ods", "*.txt", "*.sed"}, QDir::Files))
        temp.remove(file);
}

// Sends one call and blocks until its reply or the deadline. An unexpected reply id only warns;
// the test fails through the caller's comparison of the returned values.
QStringList tst_ReportsE2e::call(const QByteArray &name, const QStringList &params, int deadlineMs)
{
    m_runtime->sendEnvelope(++m_envelope, programId, frontCall(name, params));
    // A report runs the office package through unpacking and packing: patience on a loaded machine.
    const QByteArray reply = m_runtime->readReply(deadlineMs);
    if (replyId(reply) != QLatin1String("-123"))
        qWarning("unexpected reply: %s", reply.constData());
    return replyValues(reply);
}

void tst_ReportsE2e::placeTemplate(const QString &name)
{
    // QFile::copy() does not overwrite, so an existing file has to be removed first. A failed
    // QVERIFY here returns from this helper only, and the calling test goes on although it is
    // marked as failed.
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
    // Nothing usable as a file name is left of "..", so the call answers 0 and writes nothing.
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
    // The first line strings together the levels in use, then each field follows with its level.
    // They match the data keys: @KUNDE has no index, @1ARTNR has one and @1_1MENGE has two.
    QCOMPARE(fileBytes(tempPath(infoFile)), QByteArray("EBENEN:012\n0:KUNDE\n1:ARTNR\n2:MENGE\n"));
    // The template was unpacked elsewhere and that folder is gone.
    QVERIFY(!QFileInfo::exists(tempPath("bericht")));
    QCOMPARE(QDir::temp().entryList({"checkodf_*"}, QDir::Dirs), QStringList{});
}

void tst_ReportsE2e::reportIsWritten()
{
    placeTemplate("bericht.ods");
    // The indexes place each value: @1_2MENGE is the second line of position 1, @2_1MENGE the
    // first line of position 2. Position 1 has two lines and position 2 has one, so a mix-up of
    // the levels would show.
    writeBytes(tempPath("daten.sed"), "@KUNDE%/Meier & Söhne@#\n@1ARTNR%/A-1@#\n@1_1MENGE%/ 5@#\n@1_2MENGE%/ 1.234,50@#\n"
                                      "@2ARTNR%/B-2@#\n@2_1MENGE%/ 7@#\n");
    // An old file in place proves that the report replaces it; leftover content would fail the
    // comparison below.
    writeBytes(tempPath("out.ods"), "stale");

    QCOMPARE(call("ui.tesk.repgen", {"bericht.ods", "daten.sed", "out.ods"}), (QStringList{"0", "0"}));
    // Read back by the office suite: header value, both positions with their lines, the rows
    // around the block; marker cells are empty, quantities are numbers.
    const QStringList rows = csvRows(OfficeFixture::spreadsheetCsv(tempPath("out.ods")));
    // " 1.234,50" from the data comes back as 1234.5: the point was taken as thousands separator
    // and the comma as decimal sign.
    QCOMPARE(rows, (QStringList{"Kunde,Meier & Söhne", "Artikel,Menge", ",A-1", ",5", ",1234.5", "", ",B-2", ",7", "",
                                "Ende"}));
    QCOMPARE(QDir::temp().entryList({"repgen_*"}, QDir::Dirs), QStringList{});
}

void tst_ReportsE2e::refusedTemplates_data()
{
    QTest::addColumn<QString>("templateFile");
    QTest::addColumn<QByteArray>("content"); // empty: a copy of the office template

    QTest::newRow("template is no archive") << "kaputt.ods" << QByteArray("plain text");
    // The content is the valid office template, so the suffix is the only reason for a refusal.
    QTest::newRow("template of another kind") << "bericht.pdf" << QByteArray();
    // "-" is neither empty nor written by the test, so the file really does not exist.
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
    // bericht.pdf matches none of the patterns in cleanup().
    QFile::remove(tempPath(templateFile));
}

void tst_ReportsE2e::diagramDrawnWhileTheReportWaits()
{
    // The report runs on the connection's thread; its chart is drawn on the GUI thread.
    const QByteArray body = "<text:p>@DIAG_PIE</text:p><text:p>[P1[</text:p><text:p>@NAME</text:p><text:p>]P1]</text:p>"
                            "<text:p>[P1[</text:p><text:p>@NAME</text:p><text:p>@WERT]P1]</text:p>";
    QVERIFY(OfficeFixture::writePackage(tempPath("torte.odt"), "odt", body));
    writeBytes(tempPath("daten.sed"), "@1NAME%/Nord@#\n@1WERT%/ 1.234,6@#\n@2NAME%/Süd@#\n@2WERT%/ 800@#\n");
    // If the chart never got drawn while the report waits for it, this call would run into its
    // deadline instead of returning 0.
    QCOMPARE(call("ui.tesk.repgen", {"torte.odt", "daten.sed", "torte-fertig.odt"}), (QStringList{"0", "0"}));
    const QString output = tempPath("torte-fertig.odt");
    const QByteArray content = OfficeFixture::packageEntry(output, "content.xml");
    QVERIFY2(content.contains("xlink:href=\"Pictures/diagram.jpg\""), content.constData());
    QVERIFY(content.contains("<text:p>Nord</text:p>"));
    // The link in content.xml is not enough: the picture must also be in the package under that
    // name and have content.
    QVERIFY(!OfficeFixture::packageEntry(output, "Pictures/diagram.jpg").isEmpty());
    QVERIFY(OfficeFixture::documentText(output).contains("Süd"));
    QFile::remove(tempPath("torte.odt"));
    QFile::remove(output);
}

void tst_ReportsE2e::deepTemplatesAreRefused_data()
{
    QTest::addColumn<QByteArray>("frontCall");
    QTest::addColumn<QString>("part"); // the nested part: "content.xml" or "styles.xml"
    QTest::addColumn<int>("levels");
    QTest::addColumn<QStringList>("answer");

    const QStringList reportRefused{"500", "0"};
    QTest::newRow("report, content 5,000 levels") << QByteArray("ui.tesk.repgen") << "content.xml" << 5000 << reportRefused;
    QTest::newRow("report, content 200,000 levels")
        << QByteArray("ui.tesk.repgen") << "content.xml" << 200000 << reportRefused;
    QTest::newRow("report, styles 5,000 levels") << QByteArray("ui.tesk.repgen") << "styles.xml" << 5000 << reportRefused;
    // 40 levels stay below the limit of 256 named in the error message, so these rows guard
    // against a limit that rejects ordinary documents.
    QTest::newRow("report, content as deep as office documents get")
        << QByteArray("ui.tesk.repgen") << "content.xml" << 40 << QStringList{"0", "0"};
    QTest::newRow("template info, content 5,000 levels")
        << QByteArray("ui.tesk.checkodffile") << "content.xml" << 5000 << QStringList{"0"};
    QTest::newRow("template info, styles 5,000 levels")
        << QByteArray("ui.tesk.checkodffile") << "styles.xml" << 5000 << QStringList{"0"};
    QTest::newRow("template info, content as deep as office documents get")
        << QByteArray("ui.tesk.checkodffile") << "content.xml" << 40 << QStringList{"1"};
}

// Templates nested far beyond any office document are refused before they are taken apart
// (the client died of its stack or took minutes); the client then serves the next call.
void tst_ReportsE2e::deepTemplatesAreRefused()
{
    // This local hides the helper function of the same name; the test reaches the helper through
    // call().
    QFETCH(QByteArray, frontCall);
    QFETCH(QString, part);
    QFETCH(int, levels);
    QFETCH(QStringList, answer);

    // With two levels this gives two opening spans, @KUNDE and two closing spans. The XML stays
    // well formed at every depth, so depth is the only thing to object to.
    const QByteArray nested = QByteArray("<text:span>").repeated(levels) + "@KUNDE" + QByteArray("</text:span>").repeated(levels);
    // When styles.xml is the nested part, the content stays flat, so a refusal can only come from
    // the styles.
    const QByteArray body = "<text:p>" + (part == QLatin1String("content.xml") ? nested : QByteArray("@KUNDE")) + "</text:p>";
    const QByteArray styles = part == QLatin1String("styles.xml")
                                  ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles "
                                        + OfficeFixture::namespaces() + "><office:master-styles><text:p>" + nested
                                        + "</text:p></office:master-styles></office:document-styles>"
                                  : QByteArray();
    QVERIFY(OfficeFixture::writePackage(tempPath("tief.odt"), "odt", body, {}, styles));
    writeBytes(tempPath("daten.sed"), "@KUNDE%/Meier@#\n");
    const QStringList params = frontCall == "ui.tesk.repgen" ? QStringList{"tief.odt", "daten.sed", "tief-fertig.odt"}
                                                             : QStringList{"tief.odt", "info.txt"};
    // Within seconds: far less than the hours a quadratic walk of 200,000 levels takes.
    QCOMPARE(call(frontCall, params, 30000), answer);
    // The two calls report success with opposite values, 0 for the report and 1 for the template
    // info. "500" from the first and "0" from the second therefore both mean refused.
    const bool refused = answer.first() != QLatin1String(frontCall == "ui.tesk.repgen" ? "0" : "1");
    // The output must exist exactly when the call succeeded, so a refusal may not leave a file
    // behind.
    QCOMPARE(QFileInfo::exists(tempPath(frontCall == "ui.tesk.repgen" ? "tief-fertig.odt" : "info.txt")), !refused);
    if (!refused && frontCall == "ui.tesk.repgen")
        QVERIFY(OfficeFixture::documentText(tempPath("tief-fertig.odt")).contains("Meier"));
    if (refused) {
        QByteArray errors;
        // The message can arrive after the reply, so this polls for up to 10 seconds. Each read
        // empties the process buffer, hence the pieces are collected in errors; a message split
        // over two reads is still found.
        QTRY_VERIFY2_WITH_TIMEOUT(
            (errors += m_client->readAllStandardError()).contains("XmlDocument: " + part.toUtf8() + " nested deeper than 256 levels"),
            errors.right(2000).constData(), 10000);
    }

    // The client goes on.
    QCOMPARE(m_client->state(), QProcess::Running);
    // Sent to the same process over the same connection, so the refusal must have left both
    // usable.
    placeTemplate("bericht.ods");
    QCOMPARE(call("ui.tesk.checkodffile", {"bericht.ods", "info.txt"}), QStringList{"1"});
    QFile::remove(tempPath("tief.odt"));
    QFile::remove(tempPath("tief-fertig.odt"));
}

TESK_TEST_MAIN_CORE(tst_ReportsE2e)
#include "tst_reports_e2e.moc"
