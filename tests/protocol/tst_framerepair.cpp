/*
 * Checks the repair of frames that an XML parser would refuse, and the reports written about them.
 * Bare ampersands are escaped first, then forbidden characters and references to them become
 * blanks, and a check on the raw bytes has to predict whether those two steps change anything.
 * Further tests cover the lookup that turns a text position into command, field, row and value,
 * and the escaped excerpt. The last test runs repair and report together and reads back the
 * incident files, which are deleted around each case.
 */
#include "TestMain.h"

#include "FrameRepair.h"
#include "Incidents.h"
#include "ScreenHandler.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>

// Qt Test calls a slot ending in _data to fill the table for the slot it is named after, then runs
// that slot once per row, with init() and cleanup() around every row.
class tst_FrameRepair : public QObject
{
    Q_OBJECT

public:
    // Before the application and the test object exist.
    static void initMain() { ScreenHandler::setRecording(true); }

private slots:
    void init();
    void cleanup();
    void ampersandRepair_data();
    void ampersandRepair();
    void controlCharRepair_data();
    void controlCharRepair();
    void unchangedFrameIsNotCopied();
    void byteCheckAgreesWithRepairs_data();
    void byteCheckAgreesWithRepairs();
    void forbiddenReferenceLength_data();
    void forbiddenReferenceLength();
    void excerptEscapes_data();
    void excerptEscapes();
    void framePlace_data();
    void framePlace();
    void repairedFrameParses();
    void incidentWrittenOncePerPlace_data();
    void incidentWrittenOncePerPlace();

private:
    static QStringList incidentTexts();
};

void tst_FrameRepair::ampersandRepair_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no ampersand") << "<A>text</A>" << "<A>text</A>";
    QTest::newRow("bare ampersand before blank") << "<A>a & b</A>" << "<A>a &amp; b</A>";
    QTest::newRow("escaped ampersand stays") << "a &amp; b" << "a &amp; b";
    QTest::newRow("hex reference stays") << "&#x41;" << "&#x41;";
    QTest::newRow("named xml entities stay") << "&lt;&gt;&quot;&apos;" << "&lt;&gt;&quot;&apos;";
    // XML predefines only amp, lt, gt, quot and apos. Any other name would be an undeclared entity
    // to the parser, so its ampersand is escaped and the name survives as text.
    QTest::newRow("html entity is not xml") << "&nbsp;" << "&amp;nbsp;";
    QTest::newRow("capital X is not a reference") << "&#X41;" << "&amp;#X41;";
    QTest::newRow("eleven characters fit") << "&#x0001F600;" << "&#x0001F600;";
    // The limit counts what stands between the ampersand and the semicolon: #1234567890 has eleven
    // characters and stays, #12345678901 has twelve and is taken for plain text.
    QTest::newRow("ten decimal digits fit") << "&#1234567890;" << "&#1234567890;";
    QTest::newRow("eleven decimal digits do not fit") << "&#12345678901;" << "&amp;#12345678901;";
    QTest::newRow("ampersand at the end") << "a&" << "a&amp;";
    QTest::newRow("digits without semicolon") << "&#12 x" << "&amp;#12 x";
    QTest::newRow("letter case matters") << "&AMP;" << "&amp;AMP;";
}

void tst_FrameRepair::ampersandRepair()
{
    QFETCH(QString, frame);
    QFETCH(QString, expected);
    QCOMPARE(sanitizeUnescapedAmp(frame), expected);
}

void tst_FrameRepair::controlCharRepair_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("count");
    // Index of the first replaced character or reference in the text as passed in, or -1 when
    // nothing was replaced.
    QTest::addColumn<qint64>("firstPos");

    QTest::newRow("empty") << QString() << QString() << 0 << qint64(-1);
    // The literal is split after \x01 because a hex escape takes every hex digit that follows, and
    // b is one. The control character stands at index 4, behind the three characters of the tag
    // and the a.
    QTest::newRow("U+0001 in a value") << QStringLiteral("<V>a\x01" "b</V>") << "<V>a b</V>" << 1 << qint64(4);
    // The whole reference of four characters shrinks to one blank, so positions behind it differ
    // between the original and the repaired text.
    QTest::newRow("reference to U+0001") << "<V>&#1;</V>" << "<V> </V>" << 1 << qint64(3);
    QTest::newRow("allowed references stay")
        << "&#9;&#xA;&#13;&#x1F600;&#65;" << "&#9;&#xA;&#13;&#x1F600;&#65;" << 0 << qint64(-1);
    // Each reference counts once however long it is: three are replaced, the first at index 0, and
    // the two bars between them remain.
    QTest::newRow("FFFE, zero and huge references") << "&#xFFFE;|&#0;|&#99999999;" << " | | " << 3 << qint64(0);
    QTest::newRow("reference to a surrogate") << "x&#xD800;" << "x " << 1 << qint64(1);
    // Without digits and a semicolon this is no reference, so this step leaves it alone; escaping
    // such an ampersand is the work of sanitizeUnescapedAmp().
    QTest::newRow("incomplete references stay") << "&#12 &#" << "&#12 &#" << 0 << qint64(-1);
    QTest::newRow("tab, line feed, return stay") << "\t\n\r" << "\t\n\r" << 0 << qint64(-1);
    QTest::newRow("DEL and C1 controls stay")
        << QString(QChar(0x7F)) + QChar(0x85) + QChar(0x9F) << QString(QChar(0x7F)) + QChar(0x85) + QChar(0x9F)
        << 0 << qint64(-1);
    QTest::newRow("non-characters FFFE and FFFF")
        << QString(QChar(0xFFFE)) + "a" + QChar(0xFFFF) << " a " << 2 << qint64(0);
    // A lone surrogate standing in the text is left as it is, whereas a numeric reference to one
    // is replaced, as the row for &#xD800; shows.
    QTest::newRow("surrogate pair and lone half stay")
        << QString::fromUcs4(U"\U0001F600") + QChar(0xD800) << QString::fromUcs4(U"\U0001F600") + QChar(0xD800)
        << 0 << qint64(-1);
    QTest::newRow("two controls, first counted") << QStringLiteral("ab\x02" "c\x1F") << "ab c " << 2 << qint64(2);
}

void tst_FrameRepair::controlCharRepair()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(int, count);
    QFETCH(qint64, firstPos);

    // No row expects -5, so an out-parameter that the function fails to write shows up as a
    // mismatch, even where 0 or -1 is expected.
    int actualCount = -5;
    qint64 actualFirst = -5;
    QCOMPARE(sanitizeXmlControlChars(text, &actualCount, &actualFirst), expected);
    QCOMPARE(actualCount, count);
    QCOMPARE(actualFirst, firstPos);
    // Null out-parameters are allowed.
    QCOMPARE(sanitizeXmlControlChars(text, nullptr, nullptr), expected);
}

void tst_FrameRepair::unchangedFrameIsNotCopied()
{
    const QString frame = QStringLiteral("<ENVELOPE ID=\"1\"><COMMANDS><MESSAGE TEXT=\"a &amp; b\"/></COMMANDS></ENVELOPE>");
    const QString noAmp = QStringLiteral("<A/>");
    // The pointers are compared, not the texts: equal addresses mean that the result still shares
    // the buffer of its argument, so a frame with nothing to replace costs no copy.
    QCOMPARE(sanitizeXmlControlChars(frame, nullptr, nullptr).constData(), frame.constData());
    QCOMPARE(sanitizeUnescapedAmp(noAmp).constData(), noAmp.constData());
}

void tst_FrameRepair::byteCheckAgreesWithRepairs_data()
{
    // There is no column for the expected answer, because the test derives it from the two
    // repairs. A new row needs only the bytes.
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("plain") << QByteArray("<V>abc</V>");
    QTest::newRow("the five entities") << QByteArray("&amp;&lt;&gt;&quot;&apos;");
    QTest::newRow("entity of the wrong case") << QByteArray("&AMP;");
    QTest::newRow("bare ampersand") << QByteArray("a & b");
    QTest::newRow("ampersand at the very end") << QByteArray("a&");
    QTest::newRow("allowed references") << QByteArray("&#65;&#x41;&#10;&#x10FFFF;");
    QTest::newRow("forbidden references") << QByteArray("&#1;");
    QTest::newRow("forbidden hex reference") << QByteArray("x&#xFFFE;y");
    // 1114112 is 0x110000, one past U+10FFFF, the last code point.
    QTest::newRow("reference beyond the last code point") << QByteArray("&#1114112;");
    QTest::newRow("upper-case X") << QByteArray("&#X41;");
    QTest::newRow("reference too long to be one") << QByteArray("&#0000000000065;");
    // Ten digits, padded with zeros, reach the limit of eleven characters together with the #. The
    // longer row above is no reference, so its ampersand needs escaping although the number is
    // only 65.
    QTest::newRow("longest reference that is one") << QByteArray("&#0000000065;");
    QTest::newRow("reference cut by the end") << QByteArray("&#65");
    // The two bytes are U+0661, an Arabic-Indic digit. Only ASCII digits form a reference in XML,
    // so a digit test that accepts all of Unicode would give a wrong answer here.
    QTest::newRow("reference with a non-ASCII digit") << QByteArray("&#\xD9\xA1;");
    QTest::newRow("tab, line feed, return") << QByteArray("a\tb\nc\rd");
    QTest::newRow("control character") << QByteArray("a\x01" "b");
    // The length is passed because the constructor would otherwise stop at the NUL and the row
    // would test only the a.
    QTest::newRow("NUL") << QByteArray("a\0b", 3);
    QTest::newRow("U+FFFE and U+FFFF") << QByteArray("a\xEF\xBF\xBE b \xEF\xBF\xBF");
    // Both characters begin with the byte EF, as U+FFFE and U+FFFF do, so the byte check has to
    // look at the whole sequence before it reports a fault.
    QTest::newRow("U+FFFD and U+FEFF stay") << QByteArray("\xEF\xBF\xBD\xEF\xBB\xBF");
    QTest::newRow("non-ASCII text") << QByteArray("Gr\xC3\xBC\xC3\x9F\xE2\x82\xAC \xF0\x9F\x98\x80");
    // Decoding turns the broken sequences into U+FFFD, which XML allows, so the repairs change
    // nothing and the byte check must not report them either.
    QTest::newRow("invalid UTF-8") << QByteArray("a\xFF\xC3(b\xEF\xBF");
    // The check reads eight bytes at a time: faults behind plain words and across their ends.
    QTest::newRow("control character in a later word") << QByteArray("<MESSAGE TEXT=\"abcdefgh\x01\"/>");
    // Seven letters fill bytes 0 to 6, so EF is the last byte of the first word and both BF bytes
    // fall into the second. In the next row the reference takes bytes 6 to 9 and is split after
    // the #.
    QTest::newRow("U+FFFF across two words") << QByteArray("abcdefg\xEF\xBF\xBF" "hijklmnop");
    QTest::newRow("forbidden reference across two words") << QByteArray("abcdef&#1;ghijklmn");
    QTest::newRow("bare ampersand behind plain words") << QByteArray("<MESSAGE TEXT=\"Soll und Haben & mehr\"/>");
    QTest::newRow("indented frame") << QByteArray("<ENVELOPE>\n\t<COMMANDS>\r\n\t\t<MESSAGE TEXT=\"x\"/>\n</ENVELOPE>\n");
}

void tst_FrameRepair::byteCheckAgreesWithRepairs()
{
    // Whatever the byte check says, the two repairs of the decoded text must say the same.
    QFETCH(QByteArray, frame);
    const QString text = QString::fromUtf8(frame);
    // The result is compared with the decoded text, not with the frame's bytes, so a change made
    // by the decoding alone does not count as a repair.
    const bool changed = sanitizeXmlControlChars(sanitizeUnescapedAmp(text), nullptr, nullptr) != text;
    QCOMPARE(frameNeedsRepair(frame), changed);
}

// The length covers everything from the ampersand to the semicolon. It is 0 unless a complete
// reference to a forbidden character begins exactly at the start index.
void tst_FrameRepair::forbiddenReferenceLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("length");

    QTest::newRow("decimal control") << "&#1;" << qint64(0) << qint64(4);
    QTest::newRow("inside text") << "x&#x0;y" << qint64(1) << qint64(5);
    QTest::newRow("allowed character") << "&#65;" << qint64(0) << qint64(0);
    QTest::newRow("no semicolon") << "&#1" << qint64(0) << qint64(0);
    QTest::newRow("no digits") << "&#x;" << qint64(0) << qint64(0);
    QTest::newRow("not at an ampersand") << "a&#1;" << qint64(0) << qint64(0);
    // The value does not fit into 32 bits, so adding up the digits must not wrap round into an
    // allowed range. The eleven-character limit of the ampersand repair does not apply here:
    // fourteen characters stand before the semicolon.
    QTest::newRow("value beyond the last code point") << "&#x7FFFFFFFFFFF;" << qint64(0) << qint64(16);
}

void tst_FrameRepair::forbiddenReferenceLength()
{
    QFETCH(QString, text);
    QFETCH(qint64, start);
    QFETCH(qint64, length);
    QCOMPARE(forbiddenCharRefLength(text, start), length);
}

void tst_FrameRepair::excerptEscapes_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<qint64>("pos");
    QTest::addColumn<qint64>("before");
    QTest::addColumn<qint64>("after");
    QTest::addColumn<QString>("expected");

    // A real backslash is doubled so that it can't be mistaken for the start of an escape. The
    // requested 100 characters go past the end of the text and are simply cut there.
    QTest::newRow("escapes")
        << QString(QStringLiteral("a\nb\tc\\d\r\x01") + QChar(0xFFFF)) << qint64(0) << qint64(0) << qint64(100)
        << QStringLiteral("a\\nb\\tc\\\\d\\r\\x01\\uFFFF");
    // The excerpt starts at pos - before and ends in front of pos + after: 5 - 2 = 3 and 5 + 3 = 8
    // give the characters 3 to 7. The character at pos is therefore counted in after.
    QTest::newRow("clipped at both ends") << "0123456789" << qint64(5) << qint64(2) << qint64(3) << "34567";
    // 1 - 60 is clamped to 0, and the end stays at 1 + 2 = 3, which gives 012.
    QTest::newRow("before the start") << "0123456789" << qint64(1) << qint64(60) << qint64(2) << "012";
}

void tst_FrameRepair::excerptEscapes()
{
    QFETCH(QString, frame);
    QFETCH(qint64, pos);
    QFETCH(qint64, before);
    QFETCH(qint64, after);
    QFETCH(QString, expected);
    QCOMPARE(xmlFrameExcerpt(frame, pos, before, after), expected);
}

void tst_FrameRepair::framePlace_data()
{
    // "@" marks the position; it is replaced by a blank before the lookup, as the repair would.
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("value");

    // Inside a ROW the number of the V does not choose the field name: the third V in the first VS
    // still belongs to a, not to c. The row is the SUBSCRIPT, not a count of ROW elements.
    QTest::newRow("third value of row 5")
        << "<ENVELOPE><COMMANDS><DISPLAYARRAY NAME=\"sa\"><FIELDLIST><FIELD NAME=\"a\"/><FIELD NAME=\"b\"/>"
           "<FIELD NAME=\"c\"/></FIELDLIST><ROWS><ROW SUBSCRIPT=\"5\"><VS><V>1</V><V>2</V><V>x@y</V></VS></ROW>"
           "</ROWS></DISPLAYARRAY></COMMANDS></ENVELOPE>"
        << "DISPLAYARRAY sa" << "a" << 5 << 3;
    // Outside a ROW the number of the V does choose the name, so the second value belongs to b,
    // and row is 0.
    QTest::newRow("second value outside a row")
        << "<ENVELOPE><COMMANDS><DISPLAYTO><FIELDLIST><FIELD NAME=\"a\"/><FIELD NAME=\"b\"/></FIELDLIST>"
           "<VS><V>1</V><V>@</V></VS></DISPLAYTO></COMMANDS></ENVELOPE>"
        << "DISPLAYTO" << "b" << 0 << 2;
    // The names come after the marked position, so the lookup can't stop there; it has to read on
    // to the end of the command.
    QTest::newRow("field list after the values")
        << "<ENVELOPE><COMMANDS><DISPLAYTO><VS><V>1</V><V>@</V></VS><FIELDLIST><FIELD NAME=\"a\"/>"
           "<FIELD NAME=\"b\"/></FIELDLIST></DISPLAYTO><MESSAGE TEXT=\"z\"/></COMMANDS></ENVELOPE>"
        << "DISPLAYTO" << "b" << 0 << 2;
    // With no name for the second value the field stays empty, but value still says 2, so the
    // place can be found.
    QTest::newRow("more values than names")
        << "<ENVELOPE><COMMANDS><DISPLAYTO><FIELDLIST><FIELD NAME=\"a\"/></FIELDLIST>"
           "<VS><V>1</V><V>@</V></VS></DISPLAYTO></COMMANDS></ENVELOPE>"
        << "DISPLAYTO" << "" << 0 << 2;
    QTest::newRow("attribute of a command")
        << "<ENVELOPE><COMMANDS><MESSAGE TEXT=\"x@\"/></COMMANDS></ENVELOPE>" << "MESSAGE" << "" << 0 << 0;
    // The place belongs to the command that encloses the position, not to the first one in the
    // frame. A NAME attribute is appended to the command after a blank.
    QTest::newRow("second command")
        << "<ENVELOPE><COMMANDS><MESSAGE TEXT=\"x\"/><ERROR NAME=\"e\" TEXT=\"@\"/></COMMANDS></ENVELOPE>"
        << "ERROR e" << "" << 0 << 0;
    QTest::newRow("outside any command")
        << "<ENVELOPE ID=\"@\"><COMMANDS><MESSAGE TEXT=\"x\"/></COMMANDS></ENVELOPE>" << "" << "" << 0 << 0;
}

void tst_FrameRepair::framePlace()
{
    QFETCH(QString, frame);
    QFETCH(QString, command);
    QFETCH(QString, field);
    QFETCH(int, row);
    QFETCH(int, value);

    // Every row needs an @ in its frame: without one indexOf() returns -1 and the next line would
    // write outside the string.
    const qint64 pos = frame.indexOf(QLatin1Char('@'));
    frame[pos] = QLatin1Char(' ');
    const XmlFramePlace place = xmlFramePlace(frame, pos);
    QCOMPARE(place.command, command);
    QCOMPARE(place.field, field);
    QCOMPARE(place.row, row);
    QCOMPARE(place.value, value);
}

void tst_FrameRepair::repairedFrameParses()
{
    const QString frame = QStringLiteral("<ENVELOPE ID=\"1\" PID=\"2\"><COMMANDS><DISPLAYTO><VS><V>Fish & Chips\x01"
                                         "&#2;&nbsp;</V></VS></DISPLAYTO></COMMANDS></ENVELOPE>");
    int count = 0;
    const QString repaired = sanitizeXmlControlChars(sanitizeUnescapedAmp(frame), &count, nullptr);
    // The raw U+0001 and the reference to U+0002 are the two replacements. The reference reaches
    // this step because the ampersand repair keeps it as well formed.
    QCOMPARE(count, 2);
    QDomDocument document;
    QVERIFY(document.setContent(repaired));
    // The two blanks stand for the two replaced characters. The entity name comes out as literal
    // text because its ampersand was escaped before parsing.
    QCOMPARE(document.documentElement().firstChildElement().firstChildElement().text(),
             QStringLiteral("Fish & Chips  &nbsp;"));
}

void tst_FrameRepair::init()
{
    // Incident files are named by kind and second, so every case starts from an empty set.
    QDir dir(TESK::pendingIncidentDir());
    // entryList() returns a finished list, so removing files inside the loop does not disturb the
    // iteration.
    for (const QString &name : dir.entryList({QStringLiteral("xmlctrlchars*")}, QDir::Files))
        dir.remove(name);
}

// Clears up behind the last case too, so that no test incident stays in the pending directory
// after the run.
void tst_FrameRepair::cleanup()
{
    init();
}

// Returns the contents in order of file name. A file that can't be opened is left out, which the
// caller notices as a wrong number of texts.
QStringList tst_FrameRepair::incidentTexts()
{
    QStringList texts;
    const QDir dir(TESK::pendingIncidentDir());
    for (const QString &name : dir.entryList({QStringLiteral("xmlctrlchars*")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            texts.append(QString::fromUtf8(file.readAll()));
    }
    return texts;
}

void tst_FrameRepair::incidentWrittenOncePerPlace_data()
{
    // Each row has its own command name. Program, field and company can be the same in two rows,
    // so a shared command would make them one place and could hold back the second incident.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("withHandler");
    QTest::addColumn<QString>("charsLine");
    QTest::addColumn<QString>("whereLine");

    QTest::newRow("control character in an array row")
        << "ARRAYONE" << QStringLiteral("x\x01") << false << "chars   : U+0001" << "where   : row 5, column 1";
    // The frame holds no forbidden character as such, only a reference to one, so there is no code
    // to list and the fixed note takes its place.
    QTest::newRow("only a numeric reference")
        << "ARRAYTWO" << "x&#1;" << true << "chars   : (numeric references)" << "where   : row 5, column 1";
    // Three characters are replaced but only two codes are listed, in order of first appearance:
    // U+001F, then U+0002.
    QTest::newRow("two distinct characters, each once")
        << "ARRAYTHREE" << QStringLiteral("\x1F" "a\x02\x1F") << false << "chars   : U+001F U+0002"
        << "where   : row 5, column 1";
}

void tst_FrameRepair::incidentWrittenOncePerPlace()
{
    QFETCH(QString, command);
    QFETCH(QString, value);
    QFETCH(bool, withHandler);
    QFETCH(QString, charsLine);
    QFETCH(QString, whereLine);

    // The arg() overload with two strings fills both places in one pass, so a percent sign in the
    // value would not be taken for a place marker. %1 stands for both the start and the end tag.
    const QString frame = QStringLiteral("<ENVELOPE><COMMANDS><%1><FIELDLIST><FIELD NAME=\"f1\"/></FIELDLIST>"
                                         "<ROW SUBSCRIPT=\"5\"><VS><V>%2</V></VS></ROW></%1></COMMANDS></ENVELOPE>")
                              .arg(command, value);
    int count = 0;
    qint64 first = -1;
    const QString sanitized = sanitizeXmlControlChars(frame, &count, &first);
    QVERIFY(count > 0);

    ScreenHandler handler;
    handler.setProgramName(QStringLiteral("./demo"));
    handler.setFirmaAndDatabase(QStringLiteral("T1"), QStringLiteral("db1"));

    // The report gets the original frame along with the repaired one, because after the repair the
    // replaced characters are only blanks and their codes can no longer be read.
    reportXmlControlChars(withHandler ? &handler : nullptr, frame, sanitized, first, count);
    // Same program, command, field and company: no second incident, whatever else differs.
    reportXmlControlChars(withHandler ? &handler : nullptr, frame, sanitized, first, count + 7);
    const QStringList texts = incidentTexts();
    QCOMPARE(texts.size(), 1);
    const QString text = texts.first();
    // The line feed is part of the searched text here and in the checks below, so a longer value
    // can't pass: column 12 would not match column 1.
    QVERIFY2(text.contains(QStringLiteral("command : ") + command + QLatin1Char('\n')), qPrintable(text));
    QVERIFY(text.startsWith(QStringLiteral("TESK5 XML CONTROL CHARACTERS REPLACED\n")));
    QVERIFY2(text.contains(charsLine + QLatin1Char('\n')), qPrintable(text));
    QVERIFY2(text.contains(whereLine + QLatin1Char('\n')), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("field   : f1\n")));
    // This is the count of the first call. Finding count + 7 here would mean that the second call
    // had written over the file, which the number of files alone would not show.
    QVERIFY(text.contains(QStringLiteral("count   : %1\n").arg(count)));
    if (withHandler) {
        // The handler was given ./demo, and the report names the program without its directory.
        QVERIFY2(text.contains(QStringLiteral("program : demo\n")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("firma/db: T1/db1\n")));
    } else {
        // The handler object exists in this case too but is not passed on, so the report has to
        // manage with a null pointer and writes unknown for both lines.
        QVERIFY(text.contains(QStringLiteral("program : unknown\n")));
        QVERIFY(text.contains(QStringLiteral("firma/db: unknown\n")));
    }
}

TESK_TEST_MAIN(tst_FrameRepair)
#include "tst_framerepair.moc"
