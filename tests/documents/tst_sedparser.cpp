/*
 * Writes small record files into a temporary directory and compares what a SedParser reads from
 * them with expected values. A _data slot lists the rows, and the slot of the same name runs once
 * per row. The header is read first, then the position groups in turn, then the header values
 * behind them; the flat reading is checked apart from that. Every row starts with a new directory
 * and a new parser, so no read position carries over.
 */
#include "TestMain.h"
#include "TestFiles.h"

#include "SedParser.h"

#include <QDomDocument>
#include <QDomElement>
#include <QTemporaryDir>

#include <memory>

using Values = QMap<QString, QString>;
// QFETCH can only take Values out of a row once the type is known to QVariant. The alias also
// keeps the comma of QMap<QString, QString> away from the macro, which would read it as a second
// argument.
Q_DECLARE_METATYPE(Values)

namespace {

// Copies into a QMap because a QHash has no fixed iteration order. The group strings in
// positionGroups() are joined in this order and would otherwise differ between runs.
Values sorted(const QHash<QString, QString> &values)
{
    Values out;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

} // namespace

class tst_SedParser : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void records_data();
    void records();
    void positionGroups_data();
    void positionGroups();
    void count_data();
    void count();
    void isNumber_data();
    void isNumber();
    void pictureReferences_data();
    void pictureReferences();
    void flatReading();
    void missingFile();

private:
    // Stands outside the slots section, so QtTest does not run it as a test. The parser reads from
    // m_dir and is to be used only while that directory exists.
    std::unique_ptr<SedParser> parserFor(const QByteArray &content);
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_SedParser::init()
{
    // Replacing the pointer deletes the directory of the row before, with its daten.sed.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

std::unique_ptr<SedParser> tst_SedParser::parserFor(const QByteArray &content)
{
    writeBytes(m_dir->filePath("daten.sed"), content);
    return std::make_unique<SedParser>(m_dir->path(), "daten.sed");
}

void tst_SedParser::records_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<Values>("header");    // after the first header read
    QTest::addColumn<Values>("positions"); // the first position group
    QTest::addColumn<Values>("formats");

    // One header record and one position record with the same value, so that a single file shows
    // how both kinds treat line breaks. The key ends at the '%', the value starts after the '/'
    // and "@#" ends the record.
    const QByteArray threeLines = "@A%/a\nb\nc@#\n@1A%/a\nb\nc@#\n";
    QTest::newRow("three lines in a text document")
        << threeLines << "odt" << Values{{"@A", "a<line-break>b<line-break>c"}}
        << Values{{"@1A", "a<line-break>b<line-break>c"}} << Values{};
    // The same bytes as above, but the suffix changes the joining: the header value gets a blank
    // before each line feed, the position value only a blank in its place.
    QTest::newRow("three lines in a spreadsheet: header keeps line feeds, position blanks")
        << threeLines << "ods" << Values{{"@A", "a \nb \nc"}} << Values{{"@1A", "a b c"}} << Values{};
    // Only the first '%' and the first '/' separate. Everything after them belongs to the value,
    // which is why "a/b%c" comes back whole.
    QTest::newRow("percent and slash in a value") << QByteArray("@PFAD%/a/b%c@#\n") << "ods"
                                                  << Values{{"@PFAD", "a/b%c"}} << Values{} << Values{};
    // A value cannot hold "@#" itself, since that ends the record. The file writes <bla> for it,
    // and the reader puts "@#" back.
    QTest::newRow("escaped terminator") << QByteArray("@NOTE%/x<bla>y@#\n") << "ods" << Values{{"@NOTE", "x@#y"}}
                                        << Values{} << Values{};
    // @NOTE is expected to be missing altogether, not cut to "x@#". The leftover line "y@#" is no
    // record either, and reading goes on with @OK.
    QTest::newRow("escaped terminator in an earlier line ends the record early")
        << QByteArray("@NOTE%/x<bla>\ny@#\n@OK%/1@#\n") << "ods" << Values{{"@OK", "1"}} << Values{} << Values{};
    // An empty value still creates its key, so @A is present with "" and not absent.
    QTest::newRow("empty value, last line without line feed")
        << QByteArray("@A%/@#\n@B%/b@#") << "ods" << Values{{"@A", ""}, {"@B", "b"}} << Values{} << Values{};
    // With "\r\n" the line ends in a carriage return and no longer in "@#". Both reads find
    // nothing and return false.
    QTest::newRow("carriage returns keep every record from matching")
        << QByteArray("@A%/a@#\r\n@1B%/b@#\r\n") << "ods" << Values{} << Values{} << Values{};
    // In turn: a key in small letters, no '%', a second '%' before the '/', a blank after the
    // terminator and no leading '@'. @B shows that such lines do not stop the reading.
    QTest::newRow("records that are none are dropped")
        << QByteArray("@kunde%/x@#\n@A/x@#\n@A%R%x/y@#\n@A%/x@# \nA%/x@#\n@B%/ok@#\n") << "ods"
        << Values{{"@B", "ok"}} << Values{} << Values{};
    // The code is what stands between '%' and '/'. @1_2B has none and therefore gets no entry in
    // the formats, although its value is in the group of position 1.
    QTest::newRow("format codes of positions are kept, of the header not")
        << QByteArray("@K%R/k@#\n@1A%G/a@#\n@1_2B%/b@#\n") << "ods" << Values{{"@K", "k"}}
        << Values{{"@1A", "a"}, {"@1_2B", "b"}} << Values{{"@1A", "G"}};
    QTest::newRow("later record of a key wins") << QByteArray("@1A%/x@#\n@1A%/y@#\n") << "ods" << Values{}
                                                << Values{{"@1A", "y"}} << Values{};
    // @7 has nothing behind its single digit and goes to the header, while @12 is expected in the
    // position group.
    QTest::newRow("a key of digits only is a header value")
        << QByteArray("@7%/x@#\n@12%/y@#\n") << "ods" << Values{{"@7", "x"}} << Values{{"@12", "y"}} << Values{};
    // 99999999999 is larger than 2147483647, so it cannot be held as a position number. The record
    // is kept under its full key and not dropped.
    QTest::newRow("a position number beyond 32 bits is a header value")
        << QByteArray("@99999999999A%/x@#\n") << "ods" << Values{{"@99999999999A", "x"}} << Values{} << Values{};
    QTest::newRow("UTF-8 values") << QByteArray("@A%/Grüße@#\n") << "odt" << Values{{"@A", "Grüße"}} << Values{}
                                  << Values{};
    QTest::newRow("empty file") << QByteArray() << "ods" << Values{} << Values{} << Values{};
}

void tst_SedParser::records()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, suffix);
    QFETCH(Values, header);
    QFETCH(Values, positions);
    QFETCH(Values, formats);

    const auto parser = parserFor(file);
    // The return value tells whether values were found, so a row with an empty column expects
    // false. A false here does not keep the position read below from working.
    QCOMPARE(parser->readKopfFromSed(suffix), !header.isEmpty());
    QCOMPARE(sorted(parser->headerValues()), header);
    QCOMPARE(parser->readPosFromSed(suffix), !positions.isEmpty());
    QCOMPARE(sorted(parser->positionValues()), positions);
    QCOMPARE(sorted(parser->positionFormats()), formats);
}

void tst_SedParser::positionGroups_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("groups"); // "position:key=value,key=value"
    QTest::addColumn<Values>("footer");      // header values after the last read

    // @F carries no position number and ends the groups. The second header read adds it to @K and
    // does not replace what was read before.
    QTest::newRow("groups in rising order")
        << QByteArray("@K%/k@#\n@1A%/1@#\n@2A%/2@#\n@2B%/b@#\n@3A%/3@#\n@F%/f@#\n")
        << QStringList{"1:@1A=1", "2:@2A=2,@2B=b", "3:@3A=3"} << Values{{"@K", "k"}, {"@F", "f"}};
    // Position 2 comes after 3 and is lower, so its record is passed over; the next read goes on
    // to 4 and does not stop.
    QTest::newRow("a position out of order is skipped")
        << QByteArray("@1A%/1@#\n@3A%/3@#\n@2A%/2@#\n@4A%/4@#\n") << QStringList{"1:@1A=1", "3:@3A=3", "4:@4A=4"}
        << Values{};
    QTest::newRow("last group of one record on the last line")
        << QByteArray("@1A%/1@#\n@2A%/2@#") << QStringList{"1:@1A=1", "2:@2A=2"} << Values{};
    QTest::newRow("single footer record on the last line")
        << QByteArray("@1A%/1@#\n@F%/f@#") << QStringList{"1:@1A=1"} << Values{{"@F", "f"}};
    QTest::newRow("header only") << QByteArray("@K%/k@#\n") << QStringList{} << Values{{"@K", "k"}};
    // The header read ends where a position record of two lines begins. Both lines must still
    // reach the first group, as "a b".
    QTest::newRow("first position spread over lines after the header")
        << QByteArray("@K%/k@#\n@1A%/a\nb@#\n") << QStringList{"1:@1A=a b"} << Values{{"@K", "k"}};
}

void tst_SedParser::positionGroups()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, groups);
    QFETCH(Values, footer);

    const auto parser = parserFor(file);
    // The result is not checked because some rows have no header.
    parser->readKopfFromSed("ods");
    QStringList read;
    // A successful read replaces the group, so positionValues() holds the values of one position
    // only. For position 2 of the first row the string becomes "2:@2A=2,@2B=b".
    while (parser->readPosFromSed("ods")) {
        QStringList values;
        const Values group = sorted(parser->positionValues());
        for (auto it = group.cbegin(); it != group.cend(); ++it)
            values << it.key() + '=' + it.value();
        read << QString::number(parser->currentPosition()) + ':' + values.join(',');
    }
    QCOMPARE(read, groups);
    // A footer that is pending stays pending for every further position read.
    QVERIFY(!parser->readPosFromSed("ods"));
    parser->readKopfFromSed("ods");
    QCOMPARE(sorted(parser->headerValues()), footer);
    if (groups.isEmpty())
        QCOMPARE(parser->currentPosition(), 0);
}

void tst_SedParser::count_data()
{
    QTest::addColumn<QStringList>("keys");
    // Position, then the indexes of levels 2 to 4. The first 0 marks the level whose highest index
    // is asked for.
    QTest::addColumn<QList<int>>("levelPath");
    QTest::addColumn<int>("count");

    const QStringList nested{"@1ART", "@1_1ART", "@1_3ART", "@1_3_2ART", "@1_3_5_4ART"};
    // Only the indexes 1 and 3 occur at level 2, yet the result is 3: the highest index counts,
    // not the number of different lines.
    QTest::newRow("level-2 lines: the highest index") << nested << QList<int>{1, 0, 0, 0} << 3;
    // The 5 occurs only in the level-4 key @1_3_5_4ART, so deeper keys count for the levels above
    // them as well.
    QTest::newRow("level-3 lines of line 3") << nested << QList<int>{1, 3, 0, 0} << 5;
    QTest::newRow("level-4 lines of line 3.5") << nested << QList<int>{1, 3, 5, 0} << 4;
    QTest::newRow("no level-2 index") << QStringList{"@1ART", "@1BEZ"} << QList<int>{1, 0, 0, 0} << 0;
    QTest::newRow("a name beginning with _ does not count") << QStringList{"@1_2__X"} << QList<int>{1, 0, 0, 0} << 0;
    // Position 12 begins with the digit 1, so comparing only the start of the key would count it
    // for position 1.
    QTest::newRow("another position does not count") << QStringList{"@12_7A"} << QList<int>{1, 0, 0, 0} << 0;
    QTest::newRow("a name beginning with a digit does not count") << QStringList{"@1_2_X", "@1_4"}
                                                                  << QList<int>{1, 0, 0, 0} << 0;
}

void tst_SedParser::count()
{
    QFETCH(QStringList, keys);
    QFETCH(QList<int>, levelPath);
    QFETCH(int, count);

    QByteArray file;
    for (const QString &key : keys)
        file += key.toUtf8() + "%/x@#\n";
    const auto parser = parserFor(file);
    // Loads the group whose keys are counted next; without a read there would be nothing to count.
    QVERIFY(parser->readPosFromSed("ods"));
    QCOMPARE(parser->count(levelPath[0], levelPath[1], levelPath[2], levelPath[3]), count);
}

void tst_SedParser::isNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");

    // The first character is a blank or a minus sign. Points may group three digits, a comma
    // starts the decimals, and blanks may follow.
    for (const char *yes : {" 0", "-0,5", " 1.234,50", " 1234", "-12.345.678,9  ", " 999", " 1.234.567"})
        QTest::newRow(yes) << QString::fromLatin1(yes) << true;
    // "1234" fails only because the leading blank is missing. " 0.5" fails because a point groups
    // digits and does not start decimals, and " 1.23" because its group has two digits.
    for (const char *no : {"1234", " 01", " 1,", " 1.23", " ", "", " 1.2345", " 0.5", " 1,5-", "+1", " 1 2"})
        QTest::newRow(qPrintable(QStringLiteral("not '%1'").arg(QLatin1String(no)))) << QString::fromLatin1(no) << false;
}

void tst_SedParser::isNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, number);
    QCOMPARE(SedParser::isNumber(text), number);
}

void tst_SedParser::pictureReferences_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QStringList>("result");
    QTest::addColumn<QString>("reference"); // of the frame's image afterwards

    QTest::newRow("frame without image") << "<draw:frame/>" << QStringList{"image/png"} << "";
    // The level path goes between '@' and the name, so "@BILD" with "3_2" is looked up as
    // "@3_2BILD". The image then refers to Pictures/ with the bare file name, while the result
    // keeps the full source path.
    QTest::newRow("reference resolved with the level path")
        << "<draw:frame><draw:image xlink:href=\"@BILD\"/></draw:frame>"
        << QStringList{"image/png", "/pics/a/logo.png"} << "Pictures/logo.png";
    // The empty second entry tells a missing key from a frame without an image, whose list has one
    // entry only.
    QTest::newRow("missing key keeps the template reference")
        << "<draw:frame><draw:image xlink:href=\"@FEHLT\"/></draw:frame>" << QStringList{"image/png", ""} << "@FEHLT";
}

void tst_SedParser::pictureReferences()
{
    QFETCH(QString, frame);
    QFETCH(QStringList, result);
    QFETCH(QString, reference);

    // The value begins after the first '/': an absolute path follows it directly.
    const auto parser = parserFor("@3_2BILD%//pics/a/logo.png@#\n");
    QVERIFY(parser->readPosFromSed("ods"));
    QDomDocument document;
    // Read without namespace processing, so the undeclared prefixes draw and xlink stay plain
    // parts of the names.
    QVERIFY(document.setContent(frame));
    QCOMPARE(parser->erseteImage(document.documentElement(), "3_2"), result);
    QCOMPARE(document.documentElement().firstChildElement().attribute("xlink:href"), reference);
}

void tst_SedParser::flatReading()
{
    // A record over two lines is only its first line's part here; its second line is none.
    const auto parser = parserFor("@A%/1@#@2B%R/2@#\n@C%/x\ny@#\n@D%/d@#");
    // Collects header and position records in one map. Two records on one line are both found, and
    // @C keeps the "x " of its first line.
    parser->readFile();
    QCOMPARE(sorted(parser->flatValues()), (Values{{"@A", "1"}, {"@2B", "2"}, {"@C", "x "}, {"@D", "d"}}));
    QVERIFY(parser->itemExists("@2B"));
    QVERIFY(!parser->itemExists("@E"));
}

void tst_SedParser::missingFile()
{
    // The file is not created: building the parser must work all the same, and the reads report
    // false.
    SedParser parser(m_dir->path(), "fehlt.sed");
    QVERIFY(!parser.readKopfFromSed("ods"));
    QVERIFY(!parser.readPosFromSed("ods"));
    QCOMPARE(parser.count(1, 0, 0, 0), 0);
}

// The class with Q_OBJECT is declared in this source file, so the moc output has to be included
// below it.
TESK_TEST_MAIN_CORE(tst_SedParser)
#include "tst_sedparser.moc"
