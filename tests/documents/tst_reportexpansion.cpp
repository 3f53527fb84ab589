// Reports filled from their data: header values, repeated position lines, format colours,
// pictures and diagrams, read back from the packed document.
#include "TestMain.h"
#include "TestFiles.h"

#include "Chart.h"
#include "GraphView.h"
#include "OfficeFixture.h"
#include "ReportGenerator.h"

#include <QBarSet>
#include <QBuffer>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPieSeries>
#include <QPieSlice>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>

namespace {

using OfficeFixture::row;
using OfficeFixture::table;

// Builds a row like row(), but with a style named on each cell, which formatCodes() needs to see
// new styles derived from it.
QByteArray styledRow(const QByteArray &style, const QByteArrayList &cells)
{
    QByteArray text = "<table:table-row>";
    for (const QByteArray &cell : cells)
        text += "<table:table-cell table:style-name=\"" + style + "\" office:value-type=\"string\"><text:p>" + cell
                + "</text:p></table:table-cell>";
    return text + "</table:table-row>";
}

// Parsed without namespace handling, so the helpers below look up names with their prefix, such as
// table:table-row.
QDomDocument parsed(const QByteArray &xml)
{
    QDomDocument document;
    document.setContent(xml);
    return document;
}

// Each row's cell texts joined by '|'.
QStringList rowTexts(const QDomDocument &content)
{
    QStringList rows;
    const QDomNodeList list = content.elementsByTagName("table:table-row");
    for (int r = 0; r < list.size(); ++r) {
        QStringList cells;
        // Takes the direct cells of the row only. An empty cell still adds its empty text, so
        // "|a1" means an empty first cell followed by a1.
        for (QDomElement cell = list.at(r).firstChildElement("table:table-cell"); !cell.isNull();
             cell = cell.nextSiblingElement("table:table-cell"))
            cells << cell.text();
        rows << cells.join('|');
    }
    return rows;
}

// Finds the first cell whose whole text is equal. Without a match the null element yields empty
// attributes, so the caller's comparison fails instead of crashing.
QDomElement cellWithText(const QDomDocument &content, const QString &text)
{
    const QDomNodeList cells = content.elementsByTagName("table:table-cell");
    for (int c = 0; c < cells.size(); ++c) {
        if (cells.at(c).toElement().text() == text)
            return cells.at(c).toElement();
    }
    return QDomElement();
}

// Makes the directories on the way as well. A failed save marks the test as failed but returns
// only from this helper, so the caller goes on.
void writePicture(const QString &path, const QSize &size, QColor colour)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QVERIFY(image.save(path, "PNG"));
}

} // namespace

class tst_ReportExpansion : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void headerValues_data();
    void headerValues();
    void headerValuesReadBackByTheOfficeSuite();
    void levelCopies_data();
    void levelCopies();
    void formatCodes();
    void pictures();
    void diagramInTheReport();
    void barSeries();
    void sliceValues_data();
    void sliceValues();

private:
    // Runs a report of `kind` over `body`; the packed content.xml, empty when none was written.
    QByteArray report(const QString &kind, const QByteArray &body, const QByteArray &data,
                      const QByteArray &automaticStyles = {});
};

// Runs after every data row, so template, data and output of one row can't serve the next. It
// covers only the top level of the temp directory; pictures() removes its subdirectories itself.
void tst_ReportExpansion::cleanup()
{
    QDir temp = QDir::temp();
    for (const QString &name : temp.entryList({"*.ods", "*.odt", "*.sed", "*.png", "*.pdf"}, QDir::Files))
        temp.remove(name);
}

// Writes template and data, runs the generator and reads the result from the package. Template,
// data and output have fixed names, so a later call replaces the earlier report.
QByteArray tst_ReportExpansion::report(const QString &kind, const QByteArray &body, const QByteArray &data,
                                       const QByteArray &automaticStyles)
{
    const QString templateName = "vorlage." + kind;
    const QString output = "bericht." + kind;
    if (!OfficeFixture::writePackage(tempPath(templateName), kind, body, automaticStyles))
        return QByteArray();
    writeBytes(tempPath("daten.sed"), data);
    // Without this an older report could be read back after a run that wrote nothing.
    QFile::remove(tempPath(output));
    ReportGenerator generator(templateName, "daten.sed", output);
    // A failed run gives the same empty array as a template that could not be written, so callers
    // check for content before anything else.
    if (!generator.start())
        return QByteArray();
    return OfficeFixture::packageEntry(tempPath(output), "content.xml");
}

void tst_ReportExpansion::headerValues_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("data");
    // Searched as raw bytes of content.xml, so these parts also fix the order of attributes and
    // the blanks.
    QTest::addColumn<QByteArrayList>("contains");
    QTest::addColumn<QByteArrayList>("lacks");

    QTest::newRow("variables from the last to the first")
        << "ods" << table(row({"Invoice @NR of @DATE"})) << QByteArray("@NR%/4711@#\n@DATE%/01.02.2026@#\n")
        << QByteArrayList{"<text:p>Invoice 4711 of 01.02.2026</text:p>"} << QByteArrayList{"@NR", "@DATE"};
    // @AA turns into the text @BB, which stays although @BB has a value of its own: inserted text
    // is not searched again.
    QTest::newRow("a value is not expanded again")
        << "ods" << table(row({"@AA"})) << QByteArray("@AA%/@BB@#\n@BB%/b@#\n") << QByteArrayList{"<text:p>@BB</text:p>"}
        << QByteArrayList{};
    // The leading blank is the sign column and makes the cell a number. The stored value drops the
    // grouping dot and takes a decimal point, 1234.50, while the visible text stays as it was,
    // blank included.
    QTest::newRow("a number with its sign column is a float cell")
        << "ods" << table(row({"@SUMME"})) << QByteArray("@SUMME%/ 1.234,50@#\n")
        << QByteArrayList{"office:value-type=\"float\"", "calcext:value-type=\"float\"", "office:value=\"1234.50\"",
                          "<text:p> 1.234,50</text:p>"}
        << QByteArrayList{};
    // 1234,50 could be read as a number, but without the blank or sign in front it stays text.
    QTest::newRow("a number without its sign column stays text")
        << "ods" << table(row({"@SUMME"})) << QByteArray("@SUMME%/1234,50@#\n")
        << QByteArrayList{"<text:p>1234,50</text:p>"} << QByteArrayList{"float"};
    // The blank before 12 is enough, even though no variable of the data occurs in this cell.
    QTest::newRow("a number typed into the template counts too")
        << "ods" << table(row({" 12"})) << QByteArray("@X%/x@#\n") << QByteArrayList{"office:value=\"12\""}
        << QByteArrayList{};
    // Every line feed gets a blank before it, so a\nb becomes "a \nb" within one paragraph.
    QTest::newRow("a header value over three lines keeps its line feeds")
        << "ods" << table(row({"@TEXT"})) << QByteArray("@TEXT%/a\nb\nc@#\n")
        << QByteArrayList{"<text:p>a \nb \nc</text:p>"} << QByteArrayList{};
    // Each line feed becomes its own element, so the empty line between A and B gives two in a
    // row.
    QTest::newRow("text document: line breaks become elements")
        << "odt" << QByteArray("<text:p>@ADR</text:p>") << QByteArray("@ADR%/A\n\nB@#\n")
        << QByteArrayList{"<text:p>A<text:line-break/><text:line-break/>B</text:p>"} << QByteArrayList{};
    QTest::newRow("text document: no number cells")
        << "odt" << QByteArray("<text:p>@SUMME</text:p>") << QByteArray("@SUMME%/ 5@#\n")
        << QByteArrayList{"<text:p> 5</text:p>"} << QByteArrayList{"float"};
    // Of the two blanks before the 9 one is the template's and one the sign column of the value.
    QTest::newRow("footer values after the positions")
        << "ods" << table(row({"[P1[", "@ART"}) + row({"]P1]"}) + row({"Summe @SUMME"}))
        << QByteArray("@1ART%/a@#\n@SUMME%/ 9@#\n") << QByteArrayList{"<text:p>Summe  9</text:p>"}
        << QByteArrayList{};
    // @NR has no value and vanishes. @A is too short for a variable and @a1 starts with a small
    // letter, so both stay as typed.
    QTest::newRow("unknown variables become empty, one letter is none")
        << "ods" << table(row({"Nr@NR @A @a1"})) << QByteArray("@X%/x@#\n") << QByteArrayList{"<text:p>Nr @A @a1</text:p>"}
        << QByteArrayList{};
}

void tst_ReportExpansion::headerValues()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, data);
    QFETCH(QByteArrayList, contains);
    QFETCH(QByteArrayList, lacks);

    const QByteArray content = report(kind, body, data);
    QVERIFY(!content.isEmpty());
    // The whole content goes into the message, as a missing part alone would not tell what was
    // written instead.
    for (const QByteArray &part : contains)
        QVERIFY2(content.contains(part), part + " not in " + content);
    for (const QByteArray &part : lacks)
        QVERIFY2(!content.contains(part), part + " in " + content);
}

void tst_ReportExpansion::headerValuesReadBackByTheOfficeSuite()
{
    // Covers both kinds of cell in one sheet: text with variables in the first row, a float cell
    // in the second.
    const QByteArray content = report("ods", table(row({"Invoice @NR of @DATE"}) + row({"@SUMME"})),
                                      "@NR%/4711@#\n@DATE%/01.02.2026@#\n@SUMME%/ 1.234,50@#\n");
    QVERIFY(!content.isEmpty());
    // The export goes through the office suite, so it also proves that the packed file opens
    // there; the byte comparisons can't show that.
    const QString csv = OfficeFixture::spreadsheetCsv(tempPath("bericht.ods"));
    QVERIFY2(csv.startsWith("Invoice 4711 of 01.02.2026"), qPrintable(csv));
    // The office suite reads the float cell as its number.
    QVERIFY2(csv.contains("1234.5") || csv.contains("1.234,50") || csv.contains("1234,5"), qPrintable(csv));
}

void tst_ReportExpansion::levelCopies_data()
{
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("expected");

    // Three building blocks: rowA opens a position, rowB holds a whole level-2 block in one row,
    // and rowC closes the position.
    const QByteArray rowA = row({"[P1[", "@ARTNR"});
    const QByteArray rowB = row({"[P2[", "@MENGE", "]P2]"});
    const QByteArray rowC = row({"]P1]"});
    // Position 1 has two level-2 lines and position 2 has one, so rowB appears twice and then
    // once. Markers are cut out but their rows stay, hence the empty text after each position.
    // Kopf and Ende lie outside the block and appear once.
    QTest::newRow("positions with their level-2 lines")
        << QByteArray(row({"Kopf"}) + rowA + rowB + rowC + row({"Ende"}))
        << QByteArray("@1ARTNR%/a1@#\n@1_1MENGE%/m11@#\n@1_2MENGE%/m12@#\n@2ARTNR%/a2@#\n@2_1MENGE%/m21@#\n")
        << QStringList{"Kopf", "|a1", "|m11|", "|m12|", "", "|a2", "|m21|", "", "Ende"};
    QTest::newRow("a level-2 block of two rows, three lines")
        << QByteArray(rowA + row({"[P2[", "@XX"}) + row({"@YY", "]P2]"}) + rowC)
        << QByteArray("@1ARTNR%/a@#\n@1_1XX%/x1@#\n@1_2XX%/x2@#\n@1_3YY%/y3@#\n")
        << QStringList{"|a", "|x1", "|", "|x2", "|", "|", "y3|", ""};
    // A block without data is neither removed nor left with its variables: one copy stays, with
    // empty cells.
    QTest::newRow("a position without level-2 lines keeps one empty line")
        << QByteArray(rowA + rowB + rowC) << QByteArray("@1ARTNR%/a@#\n") << QStringList{"|a", "||", ""};
    QTest::newRow("level 3 inside level 2, counted per level-2 line")
        << QByteArray(rowA + row({"[P2[", "@KK"}) + row({"[P3[", "@LL", "]P3]"}) + row({"]P2]"}) + rowC)
        << QByteArray("@1ARTNR%/a@#\n@1_1KK%/k1@#\n@1_1_1LL%/l11@#\n@1_1_2LL%/l12@#\n@1_2KK%/k2@#\n@1_2_1LL%/l21@#\n")
        << QStringList{"|a", "|k1", "|l11|", "|l12|", "", "|k2", "|l21|", "", ""};
    // Only the marker itself is cut out. The variable in the same paragraph stays as typed,
    // although the data hold a value for it.
    QTest::newRow("a marker sharing its text keeps the rest")
        << QByteArray(row({"[P1[ Pos @ARTNR"}) + rowC) << QByteArray("@1ARTNR%/a@#\n") << QStringList{" Pos @ARTNR", ""};
}

void tst_ReportExpansion::levelCopies()
{
    QFETCH(QByteArray, rows);
    QFETCH(QByteArray, data);
    QFETCH(QStringList, expected);

    const QByteArray content = report("ods", table(rows), data);
    QVERIFY(!content.isEmpty());
    QCOMPARE(rowTexts(parsed(content)), expected);
}

void tst_ReportExpansion::formatCodes()
{
    // Two styles to derive from: ce1 has no cell properties, ce3 has them and can take a colour.
    const QByteArray styles = "<style:style style:name=\"ce1\" style:family=\"table-cell\"/>"
                              "<style:style style:name=\"ce3\" style:family=\"table-cell\">"
                              "<style:table-cell-properties fo:border=\"none\"/></style:style>";
    // Two cells with the same code test the reuse of a derived style, one cell with two codes
    // tests the chain, and @EE brings a code without a colour.
    const QByteArray rows = row({"[P1["}) + styledRow("ce3", {"@AA", "@BB", "@CC @DD", "@EE"}) + styledRow("ce1", {"@FF"})
                            + row({"]P1]"});
    const QByteArray content = report("ods", table(rows),
                                      "@1AA%R/a@#\n@1BB%R/b@#\n@1CC%R/c@#\n@1DD%G/d@#\n@1EE%X/e@#\n@1FF%R/f@#\n",
                                      styles);
    QVERIFY(!content.isEmpty());
    const QDomDocument document = parsed(content);
    // Kept in document order, since the place of a derived style is checked along with its name.
    QStringList names;
    QHash<QString, QString> background;
    const QDomNodeList list = document.elementsByTagName("style:style");
    for (int s = 0; s < list.size(); ++s) {
        const QDomElement style = list.at(s).toElement();
        names << style.attribute("style:name");
        // A style without cell properties gives a null element and so an empty colour, which the
        // checks below expect for uncoloured styles.
        background.insert(style.attribute("style:name"),
                          style.firstChildElement("style:table-cell-properties").attribute("fo:background-color"));
    }
    // Derived once each, right before the style they come from; codes of one cell chain.
    QCOMPARE(names, (QStringList{"ce1-R", "ce1", "ce3-R", "ce3-G-R", "ce3-G", "ce3-X", "ce3"}));
    QCOMPARE(background.value("ce3-R"), QStringLiteral("#ff8080"));
    QCOMPARE(background.value("ce3-G"), QStringLiteral("#94bd5e"));
    // In "@CC @DD" the code G of the second variable is applied first and gives ce3-G; the R of
    // the first then derives ce3-G-R from it. The code applied last sets the colour, so the
    // background is that of R.
    QCOMPARE(background.value("ce3-G-R"), QStringLiteral("#ff8080"));
    // An unknown code still gets a derived style, only without a background.
    QCOMPARE(background.value("ce3-X"), QString());
    QCOMPARE(background.value("ce3"), QString());
    // Both cells with code R point to the same derived style instead of getting one each.
    QCOMPARE(cellWithText(document, "a").attribute("table:style-name"), QStringLiteral("ce3-R"));
    QCOMPARE(cellWithText(document, "b").attribute("table:style-name"), QStringLiteral("ce3-R"));
    QCOMPARE(cellWithText(document, "c d").attribute("table:style-name"), QStringLiteral("ce3-G-R"));
    QCOMPARE(cellWithText(document, "e").attribute("table:style-name"), QStringLiteral("ce3-X"));
    // A style without cell properties is copied without a colour.
    QCOMPARE(cellWithText(document, "f").attribute("table:style-name"), QStringLiteral("ce1-R"));
    QCOMPARE(background.value("ce1-R"), QString());
}

void tst_ReportExpansion::pictures()
{
    // A directory next to the temp directory, with the dots resolved, so that its pictures lie
    // outside of where reports may take them from.
    const QString outside = QDir::cleanPath(QDir::tempPath() + "/../outside-pictures");
    // The first two share a file name but differ in size and colour, which forces a second name
    // inside the package.
    writePicture(tempPath("a/logo.png"), {600, 300}, Qt::red);
    writePicture(tempPath("b/logo.png"), {1200, 600}, Qt::blue);
    writePicture(outside + "/logo.png", {60, 30}, Qt::green);
    const QByteArray frame = "<draw:frame svg:width=\"1cm\" svg:height=\"1cm\"><draw:image xlink:href=\"@BILD\"/></draw:frame>";
    const QByteArray rows = row({"[P1[", frame}) + row({"]P1]"});
    // The slash after % belongs to the record and not to the path. Position 1 is therefore an
    // absolute path, 2 the relative b/logo.png, 3 the first picture again, 4 an absolute path
    // outside, 5 a relative path leading outside through two dots, and 6 a file that does not
    // exist.
    const QByteArray data = "@1BILD%/" + tempPath("a/logo.png").toUtf8() + "@#\n@2BILD%/b/logo.png@#\n@3BILD%/"
                            + tempPath("a/logo.png").toUtf8() + "@#\n@4BILD%/" + outside.toUtf8()
                            + "/logo.png@#\n@5BILD%/../" + QFileInfo(outside).fileName().toUtf8()
                            + "/logo.png@#\n@6BILD%/" + tempPath("fehlt.png").toUtf8() + "@#\n";
    const QByteArray content = report("ods", table(rows), data);
    // Removed before the first check, as a failing one returns at once and cleanup() doesn't reach
    // these directories.
    QDir(outside).removeRecursively();
    QDir(tempPath("a")).removeRecursively();
    QDir(tempPath("b")).removeRecursively();
    QVERIFY(!content.isEmpty());

    const QDomNodeList frames = parsed(content).elementsByTagName("draw:frame");
    // Every position keeps its frame, also those whose picture is not taken.
    QCOMPARE(frames.size(), 6);
    QStringList shown;
    for (int f = 0; f < frames.size(); ++f) {
        const QDomElement element = frames.at(f).toElement();
        shown << element.attribute("svg:width") + " x " + element.attribute("svg:height") + " "
                     + element.firstChildElement("draw:image").attribute("xlink:href");
    }
    // 600 pixels come out as 2.54 cm, so 1200 make 5.08 cm, and both replace the template's 1cm.
    // Position 3 refers to the picture already packed for position 1 instead of adding a third.
    QCOMPARE(shown, (QStringList{"2.54 cm x 1.27 cm Pictures/logo.png", "5.08 cm x 2.54 cm Pictures/logo-2.png",
                                 "2.54 cm x 1.27 cm Pictures/logo.png",
                                 // Outside the transfer directory or unreadable: the template's frame.
                                 "1cm x 1cm @BILD", "1cm x 1cm @BILD", "1cm x 1cm @BILD"}));
    const QString package = tempPath("bericht.ods");
    // The sizes prove that each package name holds the right picture and neither has overwritten
    // the other.
    QCOMPARE(QImage::fromData(OfficeFixture::packageEntry(package, "Pictures/logo.png")).size(), QSize(600, 300));
    QCOMPARE(QImage::fromData(OfficeFixture::packageEntry(package, "Pictures/logo-2.png")).size(), QSize(1200, 600));
    const QByteArray manifest = OfficeFixture::packageEntry(package, "META-INF/manifest.xml");
    QVERIFY2(manifest.contains("manifest:full-path=\"Pictures/logo.png\""), manifest.constData());
    QVERIFY(manifest.contains("manifest:full-path=\"Pictures/logo-2.png\""));
    // One entry for each packed picture: the repeated one adds none, and neither do the three that
    // were not taken.
    QCOMPARE(manifest.count("Pictures/"), 2);
}

void tst_ReportExpansion::diagramInTheReport()
{
    // The diagram's variables follow the second level-1 marker, one per paragraph.
    const QByteArray body = "<text:p>Umsatz</text:p><text:p>@DIAG_BAR</text:p><text:p>@DIAG_BAR</text:p>"
                            "<text:p>[P1[</text:p><text:p>@MONAT</text:p><text:p>]P1]</text:p>"
                            "<text:p>[P1[</text:p><text:p>@MONAT</text:p><text:p>@TITEL</text:p><text:p>@WERT1</text:p>"
                            "<text:p>@TITEL2</text:p><text:p>@WERT2]P1]</text:p>";
    QByteArray data;
    // The values start with a blank, the sign column that marks a number.
    const QList<QByteArrayList> months{{"Jan", " 1.200,5", " 980"}, {"Feb", " 1.500", " 1.100"}, {"Mar", " 900", " 1.300"}};
    // Positions count from 1, hence p + 1. For January the records are @1MONAT with Jan, @1TITEL
    // with Ist, @1WERT1 with 1.200,5, @1TITEL2 with Plan and @1WERT2 with 980. The titles repeat
    // in every position.
    for (int p = 0; p < months.size(); ++p) {
        const QByteArray n = QByteArray::number(p + 1);
        data += "@" + n + "MONAT%/" + months[p][0] + "@#\n@" + n + "TITEL%/Ist@#\n@" + n + "WERT1%/" + months[p][1]
                + "@#\n@" + n + "TITEL2%/Plan@#\n@" + n + "WERT2%/" + months[p][2] + "@#\n";
    }
    const QByteArray content = report("odt", body, data);
    QVERIFY(!content.isEmpty());
    const QDomNodeList frames = parsed(content).elementsByTagName("draw:frame");
    // One frame for each of the two @DIAG_BAR paragraphs.
    QCOMPARE(frames.size(), 2);
    QStringList references;
    for (int f = 0; f < frames.size(); ++f) {
        const QDomElement frame = frames.at(f).toElement();
        QCOMPARE(frame.attribute("draw:name"), QStringLiteral("Diagram"));
        QCOMPARE(frame.attribute("svg:width"), QStringLiteral("211.60mm"));
        QCOMPARE(frame.attribute("svg:height"), QStringLiteral("158.60mm"));
        QCOMPARE(frame.parentNode().nodeName(), QStringLiteral("text:p"));
        // The frame is the only child, so nothing of the variable's text is left beside it.
        QCOMPARE(frame.parentNode().childNodes().size(), 1);
        references << frame.firstChildElement("draw:image").attribute("xlink:href");
    }
    // Two diagrams, two pictures.
    QCOMPARE(references, (QStringList{"Pictures/diagram.jpg", "Pictures/diagram-2.jpg"}));
    const QString package = tempPath("bericht.odt");
    QByteArray jpeg = OfficeFixture::packageEntry(package, "Pictures/diagram.jpg");
    // The buffer works on the array itself and the reader on the buffer, so both must live as long
    // as the reader is used.
    QBuffer buffer(&jpeg);
    QImageReader reader(&buffer);
    // The format is detected from the bytes, so a picture of another kind under a .jpg name would
    // fail here.
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    QCOMPARE(reader.size(), QSize(980, 760));
    const QByteArray manifest = OfficeFixture::packageEntry(package, "META-INF/manifest.xml");
    // The order of the two attributes carries no meaning in XML, so either is accepted.
    QVERIFY(manifest.contains("manifest:media-type=\"image/jpeg\" manifest:full-path=\"Pictures/diagram.jpg\"")
            || manifest.contains("manifest:full-path=\"Pictures/diagram.jpg\" manifest:media-type=\"image/jpeg\""));

    // One page with its diagram, for a person to look at.
    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    const QString shots = qEnvironmentVariable("TESK_SCREENSHOT_DIR");
    // All checks are done by now. Without the tool or the target directory the test ends as
    // passed, so machines lacking them lose only the picture.
    if (pdftoppm.isEmpty() || shots.isEmpty())
        return;
    // Turns the packed report into bericht.pdf in the temp directory, which the next step reads.
    QVERIFY(OfficeFixture::convert({package}, "pdf", QDir::tempPath()));
    QDir().mkpath(shots);
    QProcess render;
    // Limited to the first page at 60 dpi. With -singlefile the tool adds no page number, so the
    // name checked below is exact.
    render.start(pdftoppm, {"-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", tempPath("bericht.pdf"),
                            shots + "/report-diagram-page"});
    QVERIFY(render.waitForFinished(120000));
    QCOMPARE(render.exitCode(), 0);
    QVERIFY(QFileInfo::exists(shots + "/report-diagram-page.png"));
}

void tst_ReportExpansion::barSeries()
{
    Chart chart;
    for (const char *label : {"A", "B", "C"})
        chart.addXAxis(label);
    // Each call gives the values of one label, separated by |, while the chart keeps one bar set
    // per column. So 10|20 and 7|8 become 10, 7 and 20, 8. The lone 5 enters neither set, which is
    // why each has two values for three labels.
    for (const char *set : {"10|20", "5", "7|8"})
        chart.addBarSet(set);
    // Only the first set gets a description; the second one's label has to stay empty rather than
    // repeat it.
    chart.addYAxisDesc("Ist");
    chart.initalize();
    // The sets are found by name, counted from 0, and only after initalize() has built them.
    auto *first = qobject_cast<QBarSet *>(chart.graphView()->seriesObject("barSet0"));
    auto *second = qobject_cast<QBarSet *>(chart.graphView()->seriesObject("barSet1"));
    // A wrong name or type gives null, so this must come before the first access.
    QVERIFY(first && second);
    QCOMPARE(first->count(), 2);
    QCOMPARE(first->at(0), 10.0);
    QCOMPARE(first->at(1), 7.0);
    QCOMPARE(second->at(0), 20.0);
    QCOMPARE(second->at(1), 8.0);
    QCOMPARE(first->label(), QStringLiteral("Ist"));
    QCOMPARE(second->label(), QString());
    // No colours were given, so these are the chart's defaults by position of the set.
    QCOMPARE(first->color(), QColor("#3987e5"));
    QCOMPARE(second->color(), QColor("#e58a39"));
}

void tst_ReportExpansion::sliceValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");

    // The dot groups thousands and the comma marks decimals: 1234.6 is then rounded to the whole
    // number 1235.
    QTest::newRow("grouped with decimals") << "1.234,6" << 1235.0;
    QTest::newRow("half up") << "2,5" << 3.0;
    // A half is rounded away from zero, so 2.5 gives 3 and -2.5 gives -3, not -2.
    QTest::newRow("half away from zero") << "-2,5" << -3.0;
    // Text that is no number counts as 0 and does not stop the chart.
    QTest::newRow("no number") << "abc" << 0.0;
    QTest::newRow("missing") << "" << 0.0;
}

void tst_ReportExpansion::sliceValues()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    // The function keeps the sign; only the drawn slice below loses it.
    QCOMPARE(Chart::sliceValue(text), value);

    Chart chart;
    // Two names for a single value, to see what becomes of a name without its own.
    chart.sliceNames = QStringList{"a", "b"};
    chart.sliceValues = QStringList{text};
    chart.initalizePieChart();
    auto *pie = qobject_cast<QPieSeries *>(chart.graphView()->seriesObject("pie"));
    QVERIFY(pie);
    QCOMPARE(pie->count(), 2);
    // The view draws a slice by its size.
    QCOMPARE(pie->slices().at(0)->value(), std::abs(value));
    // More names than values: the extra slice is 0.
    QCOMPARE(pie->slices().at(1)->value(), 0.0);
}

TESK_TEST_MAIN(tst_ReportExpansion)
#include "tst_reportexpansion.moc"
