/*
 * Builds small office packages and checks what a TemplateParser makes of them; the last two tests
 * use XmlDocument directly. Most parser tests go through parsed(), which writes the package,
 * unpacks it, reads the template, inserts the barcode frames and collects the level blocks in that
 * order. The tests then ask the prepared parser for elements, variables, frames or manifest
 * entries. Every row works in a new temporary directory.
 */
#include "TestMain.h"
#include "TestFiles.h"

#include "OfficeFixture.h"
#include "TemplateParser.h"
#include "XmlDocument.h"

#include <QDomElement>
#include <QDomNodeList>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

namespace {

using OfficeFixture::row;
using OfficeFixture::table;

// Gives an element as "tag=text". QDomElement::text() joins the text of all descendants, so a row
// with the cells "[P1[" and "r3" becomes "table:table-row=[P1[r3".
QStringList texts(const QList<QDomElement> &elements)
{
    QStringList out;
    for (const QDomElement &element : elements)
        out << element.tagName() + '=' + element.text();
    return out;
}

} // namespace

class tst_TemplateParser : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void names_data();
    void names();
    void twoDotsDoNotUnpack();
    void levelBlocks_data();
    void levelBlocks();
    void diagramVariables_data();
    void diagramVariables();
    void barcodeFrames();
    void manifestEntries();
    void textSurvivesTheRoundTrip();
    void nestingBound_data();
    void nestingBound();

private:
    // Unpacked and parsed, with the level blocks collected.
    std::unique_ptr<TemplateParser> parsed(const QString &fileName, const QByteArray &body);
    // Holds the written package and is also the directory handed to unzipDocument().
    std::unique_ptr<QTemporaryDir> m_work;
};

void tst_TemplateParser::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
}

// Returns null as soon as one step fails, so callers check the pointer before they use it.
std::unique_ptr<TemplateParser> tst_TemplateParser::parsed(const QString &fileName, const QByteArray &body)
{
    auto parser = std::make_unique<TemplateParser>(m_work->path(), fileName);
    // The package type follows the parser's own suffix, so "t.ods" gives a spreadsheet and "t.odt"
    // a text document around the same kind of body.
    if (!OfficeFixture::writePackage(m_work->filePath(fileName), parser->getSuffix(), body))
        return nullptr;
    // The template is read from the unpacked files, so this must not be tried when unpacking
    // failed.
    if (!parser->unzipDocument(m_work->path()) || !parser->readTemplateFile())
        return nullptr;
    // Changes the tree by putting frames in place of barcode variables. Done before the
    // collecting, so that the level elements are taken from the changed document.
    parser->pruefeBarcode(parser->contentDocument());
    parser->readElementsFromDocument(parser->contentDocument().documentElement());
    return parser;
}

void tst_TemplateParser::names_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("baseName");
    QTest::addColumn<QString>("withEnding");

    QTest::newRow("spreadsheet") << "bericht.ods" << "ods" << "bericht" << "bericht.ods";
    // The suffix starts after the first dot, the ending after the last. For this name
    // getDocumentWithEnding() therefore gives a different name from the one passed in.
    QTest::newRow("two dots") << "bericht.alt.ods" << "alt.ods" << "bericht" << "bericht.ods";
    // Without a dot the suffix is empty, but the dot of the ending is still added.
    QTest::newRow("no dot") << "bericht" << "" << "bericht" << "bericht.";
}

void tst_TemplateParser::names()
{
    QFETCH(QString, fileName);
    QFETCH(QString, suffix);
    QFETCH(QString, baseName);
    QFETCH(QString, withEnding);

    // Only the strings are looked at: no package is written and /work need not exist.
    const TemplateParser parser("/work", fileName);
    QCOMPARE(parser.getSuffix(), suffix);
    QCOMPARE(parser.getDocumentBaseName(), baseName);
    QCOMPARE(parser.getDocumentWithEnding(), withEnding);
    QCOMPARE(parser.getFilePath(), "/work/" + fileName);
}

// The package is a complete one and is given the type "ods" by hand, since getSuffix() would say
// "alt.ods" here. The refusal therefore comes from the name alone.
void tst_TemplateParser::twoDotsDoNotUnpack()
{
    // The package is looked for as 'bericht.ods', which is not there.
    QVERIFY(OfficeFixture::writePackage(m_work->filePath("bericht.alt.ods"), "ods", table(row({"x"}))));
    TemplateParser parser(m_work->path(), "bericht.alt.ods");
    QVERIFY(!parser.unzipDocument(m_work->path()));
}

void tst_TemplateParser::levelBlocks_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("level1");
    QTest::addColumn<QStringList>("level2");

    // "[P1[" opens a level-1 block and "]P1]" closes it, with the digit naming the level. Rows 1,
    // 2 and 6 lie outside the block and must not appear in a result.
    const QByteArray rows = row({"r1"}) + row({"r2"}) + row({"[P1[", "r3"}) + row({"[P2[", "r4", "]P2]"})
                            + row({"]P1]", "r5"}) + row({"r6"});
    // The rows with the markers belong to the block. Row 4 is listed twice, once as part of level
    // 1 and once as level 2.
    QTest::newRow("rows 3 to 5 with a level-2 row 4")
        << "t.ods" << table(rows) << QStringList{"table:table-row=[P1[r3", "table:table-row=[P2[r4]P2]", "table:table-row=]P1]r5"}
        << QStringList{"table:table-row=[P2[r4]P2]"};
    // The level-1 list stays with the first block, so "b" is missing from it, while row "c" of the
    // second block still counts for level 2.
    QTest::newRow("a second level-1 block adds only its level-2 rows")
        << "t.ods"
        << table(row({"[P1[", "a"}) + row({"]P1]"}) + row({"[P1[", "b"}) + row({"[P2[", "c", "]P2]"}) + row({"]P1]"}))
        << QStringList{"table:table-row=[P1[a", "table:table-row=]P1]"} << QStringList{"table:table-row=[P2[c]P2]"};
    // When one element contains both markers, that element is listed and not its rows. Copying it
    // then keeps the group around the rows.
    QTest::newRow("a row group holding the whole block is the block")
        << "t.ods"
        << table("<table:table-row-group>" + row({"[P1[", "g"}) + row({"]P1]"}) + "</table:table-row-group>")
        << QStringList{"table:table-row-group=[P1[g]P1]"} << QStringList{};
    // The table has no marker of its own and is taken as a whole because it stands between the two
    // marker paragraphs. Kopf and Fuss stay out.
    QTest::newRow("text document: a table between the marker paragraphs belongs to the block")
        << "t.odt" << QByteArray("<text:p>Kopf</text:p><text:p>[P1[ Pos</text:p>" + table(row({"zelle"}))
                                 + "<text:p>]P1]</text:p><text:p>Fuss</text:p>")
        << QStringList{"text:p=[P1[ Pos", "table:table=zelle", "text:p=]P1]"} << QStringList{};
    // The paragraph and the span inside it both contain the two level-2 markers, so level 2 lists
    // both, the outer one first. Level 1 lists only the paragraph.
    QTest::newRow("text document: a span with both level-2 markers")
        << "t.odt"
        << QByteArray("<text:p>[P1[</text:p><text:p><text:span>[P2[ x ]P2]</text:span></text:p><text:p>]P1]</text:p>")
        << QStringList{"text:p=[P1[", "text:p=[P2[ x ]P2]", "text:p=]P1]"}
        << QStringList{"text:p=[P2[ x ]P2]", "text:span=[P2[ x ]P2]"};
}

void tst_TemplateParser::levelBlocks()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, level1);
    QFETCH(QStringList, level2);

    const auto parser = parsed(fileName, body);
    QVERIFY(parser);
    QCOMPARE(texts(parser->getElementsByLevel(1)), level1);
    QCOMPARE(texts(parser->getElementsByLevel(2)), level2);
    // Asking for level 0 or level 6 gives an empty list, not an access outside the collected
    // levels.
    QVERIFY(parser->getElementsByLevel(0).isEmpty());
    QVERIFY(parser->getElementsByLevel(6).isEmpty());
}

void tst_TemplateParser::diagramVariables_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("names");

    // With a single block there is nothing to collect: neither @A1 inside it nor @B2 behind its
    // end is listed.
    QTest::newRow("only the position block") << QByteArray("<text:p>[P1[ @A1</text:p><text:p>]P1] @B2</text:p>")
                                             << QStringList{};
    // The line "x @A1 y @B2" gives B2 before A1. In the next line @a1 has a small letter and @A a
    // single one, so only MONAT counts, without the "]P1]" that follows it directly. @POS lies in
    // the first block and is left out.
    QTest::newRow("after the second block marker, each line from the last")
        << QByteArray("<text:p>[P1[ @POS</text:p><text:p>]P1]</text:p><text:p>[P1[</text:p>"
                      "<text:p>x @A1 y @B2</text:p><text:p>@a1 @A @MONAT]P1]</text:p>")
        << QStringList{"B2", "A1", "MONAT"};
}

void tst_TemplateParser::diagramVariables()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, names);
    const auto parser = parsed("t.odt", body);
    QVERIFY(parser);
    QCOMPARE(parser->searchDiagramVars(), names);
}

void tst_TemplateParser::barcodeFrames()
{
    // Two variables share the second paragraph, separated by a tab element, so both text pieces of
    // one paragraph have to be replaced.
    const auto parser = parsed("t.odt", "<text:p>@BARCODE_ISSN</text:p><text:p>@BARCODE_EAN<text:tab/>@BARCODE_X</text:p>");
    QVERIFY(parser);
    // elementsByTagName() returns document order: index 0 is ISSN, 1 is EAN and 2 is X.
    const QDomNodeList frames = parser->contentDocument().elementsByTagName("draw:frame");
    QCOMPARE(frames.size(), 3);
    const QDomElement issn = frames.at(0).toElement();
    QCOMPARE(issn.parentNode().nodeName(), QStringLiteral("text:p"));
    // The ISSN frame gets a size at this point; the EAN frame checked below has no width yet.
    QCOMPARE(issn.attribute("svg:width"), QStringLiteral("5.19 cm"));
    QCOMPARE(issn.attribute("svg:height"), QStringLiteral("0.83 cm"));
    QCOMPARE(issn.attribute("draw:name"), QStringLiteral("Barcode"));
    QCOMPARE(issn.attribute("text:anchor-type"), QStringLiteral("paragraph"));
    // The variable moves from the text into the image reference, where it stays as the key for the
    // later replacement.
    QCOMPARE(issn.firstChildElement("draw:image").attribute("xlink:href"), QStringLiteral("@BARCODE_ISSN"));
    QVERIFY(!frames.at(1).toElement().hasAttribute("svg:width"));
    QCOMPARE(frames.at(2).firstChildElement("draw:image").attribute("xlink:href"), QStringLiteral("@BARCODE_X"));
}

void tst_TemplateParser::manifestEntries()
{
    const auto parser = parsed("t.ods", table(row({"x"})));
    QVERIFY(parser);
    parser->appendToManifestFile("image/jpeg", "Pictures/diagram.jpg");
    // The same entry a second time must change nothing, because the count below expects one line
    // for the path.
    parser->appendToManifestFile("image/jpeg", "Pictures/diagram.jpg");
    parser->appendToManifestFile("image/png", "Pictures/logo.png");
    // Read from the disk, so the entries must have been written by the calls themselves.
    // content.xml checks that the existing entry is neither lost nor doubled.
    const QByteArray manifest = fileBytes(parser->packageDirectory() + "/META-INF/manifest.xml");
    QCOMPARE(manifest.count("manifest:full-path=\"Pictures/diagram.jpg\""), 1);
    QVERIFY(manifest.contains("manifest:media-type=\"image/jpeg\""));
    QCOMPARE(manifest.count("manifest:full-path=\"Pictures/logo.png\""), 1);
    QCOMPARE(manifest.count("manifest:full-path=\"content.xml\""), 1);
}

void tst_TemplateParser::textSurvivesTheRoundTrip()
{
    // Holds what a round trip can easily lose: a blank as the only text between two spans, a line
    // feed inside a text, an escaped ampersand and a namespace declaration. Without that blank the
    // words "a" and "b" would run together.
    const QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a xmlns:t=\"u\" t:x=\"1&amp;2\">"
                            "<t:p><t:span>a</t:span> <t:span>b</t:span></t:p><t:p>x \ny</t:p><!--c--></a>";
    QDomDocument document;
    QString error;
    QVERIFY2(XmlDocument::parse(text, &document, &error), qPrintable(error));
    const QByteArray written = XmlDocument::serialize(document);
    QVERIFY2(written.contains("<t:span>a</t:span> <t:span>b</t:span>"), written.constData());
    QVERIFY(written.contains("<t:p>x \ny</t:p>"));
    QVERIFY(written.contains("t:x=\"1&amp;2\""));
    QVERIFY(written.contains("xmlns:t=\"u\""));
    // The document still holds the tree from above. A failed parse must empty it, so that no
    // caller goes on with old content.
    QVERIFY(!XmlDocument::parse("<a><b></a>", &document, &error));
    QVERIFY(document.documentElement().isNull());
}

void tst_TemplateParser::nestingBound_data()
{
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("taken");

    QTest::newRow("at the bound") << XmlDocument::maxDepth << true;
    QTest::newRow("one level beyond") << XmlDocument::maxDepth + 1 << false;
    // Deep enough that a reader calling itself once per level could use up the stack.
    QTest::newRow("200,000 levels") << 200000 << false;
}

// Every reader of a document part refuses the same nesting, with one line naming the part.
void tst_TemplateParser::nestingBound()
{
    QFETCH(int, levels);
    QFETCH(bool, taken);

    // The t:p is a level of its own, so levels - 1 spans are put around it: 256 levels are 255
    // spans and one paragraph.
    const QByteArray text = "<?xml version=\"1.0\"?>" + QByteArray("<t:span>").repeated(levels - 1) + "<t:p>@A1</t:p>"
                            + QByteArray("</t:span>").repeated(levels - 1);
    // The bound is written out here and again in the check of the error text, while the rows use
    // maxDepth. All of them have to agree when the bound changes.
    const QRegularExpression line(QStringLiteral("^XmlDocument: part.xml nested deeper than 256 levels"));
    // Must be set up before the readers run. At the bound any such warning fails the test; beyond
    // it three are expected, one for each reader called below, and a missing one fails the test
    // too.
    if (taken) {
        QTest::failOnWarning(line);
    } else {
        for (int reader = 0; reader < 3; ++reader)
            QTest::ignoreMessage(QtWarningMsg, line);
    }
    QDomDocument parsed;
    QDomDocument domParsed;
    QString error;
    QCOMPARE(XmlDocument::nestedTooDeep(text, QStringLiteral("part.xml")), !taken);
    QCOMPARE(XmlDocument::parse(text, &parsed, &error, QStringLiteral("part.xml")), taken);
    QCOMPARE(XmlDocument::setContent(text, &domParsed, QStringLiteral("part.xml")), taken);
    // A refused text must leave both documents without a tree, not with the part read up to the
    // bound.
    QCOMPARE(parsed.elementsByTagName(QStringLiteral("t:p")).size(), taken ? 1 : 0);
    QCOMPARE(domParsed.elementsByTagName(QStringLiteral("t:p")).size(), taken ? 1 : 0);
    if (taken) {
        // Writing has to manage the same depth as reading.
        QVERIFY(XmlDocument::serialize(parsed).contains("<t:p>@A1</t:p>"));
        return;
    }
    QVERIFY2(error.contains(QStringLiteral("nested deeper than 256 levels")), qPrintable(error));
    // A text that is not well formed is the parser's to refuse, not the bound's.
    QVERIFY(!XmlDocument::nestedTooDeep("<a><b></a>", QStringLiteral("part.xml")));
}

TESK_TEST_MAIN_CORE(tst_TemplateParser)
#include "tst_templateparser.moc"
