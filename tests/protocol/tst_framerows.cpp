/*
 * Compares two ways of turning a protocol frame into screen handler calls: through a started
 * ProtocolHandler session, and through a QDomDocument whose commands are handed to the parser one
 * at a time. The data tables hold command XML, frameOf() wraps it in an envelope, and lines()
 * turns the recorded invocations into strings, so that two runs can be compared as plain lists.
 * Other tests drive FrameRows directly: read() first, then takeSkeleton() and takeBlock() for what
 * it cut out. Recording has to be switched on before a handler exists, or there would be nothing
 * to compare.
 */
#include "TestMain.h"
#include "MainFrameTeardown.h"
#include "StderrCapture.h"

#include "DesktopProtocolAdapter.h"
#include "FrameRepair.h"
#include "FrameRows.h"
#include "MainFrame.h"
#include "ProtocolHandler.h"
#include "ScreenHandler.h"

#include <QDeadlineTimer>
#include <QDomDocument>

#include <memory>

namespace {

constexpr int programId = 4714;

// The commands go in as they stand, without escaping, so a fixture can carry entities, bare
// ampersands or broken markup on purpose.
QByteArray frameOf(const QString &commands)
{
    return "<ENVELOPE ID=\"1\" PID=\"" + QByteArray::number(programId) + "\"><COMMANDS>" + commands.toUtf8()
           + "</COMMANDS></ENVELOPE>";
}

// Reading also empties the record, so a second call returns only what came in since the first.
// domRoad() depends on this when it collects the lines command by command.
QStringList lines(ScreenHandler &handler)
{
    // The engine's calls reach the handler through this thread's hand-over queue.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QStringList result;
    // A call with two arguments comes out as "slot(a, b)", the form in which the tables spell
    // their expectations.
    for (const ScreenHandler::Invocation &invocation : handler.invocations()) {
        // The session's own timer call is no part of the commands.
        if (invocation.slot == QLatin1String("stopProtocolTimer"))
            continue;
        result.append(invocation.slot + QLatin1Char('(') + invocation.arguments.join(QStringLiteral(", ")) +
                      QLatin1Char(')'));
    }
    handler.clearInvocations();
    return result;
}

QString manyRows(int count)
{
    QString rows;
    // A single arg() call replaces every %1, so row 3 gets subscript 3 and the cells "a3" and "b
    // &amp; 3", the latter read back as "b & 3".
    for (int r = 1; r <= count; ++r)
        rows += QStringLiteral("<ROW SUBSCRIPT=\"%1\"><VS><V>a%1</V><V>b &amp; %1</V></VS></ROW>").arg(r);
    return rows;
}

} // namespace

// The rows of DISPLAYARRAY, INPUTARRAY and WAITFOREVENT are read with a stream reader, not a DOM
// of the whole frame; what the screen handler is told must not change by a character.
class tst_FrameRows : public QObject
{
    Q_OBJECT

public:
    // Before the application and the test object exist.
    static void initMain() { ScreenHandler::setRecording(true); }

private slots:
    // QtTest runs init() and cleanup() around every row of a data table, so each row starts with a
    // main frame of its own. A slot ending in _data fills the table for the slot of the same name.
    void init();
    void cleanup();
    void streamRoadTellsWhatTheDomRoadTold_data();
    void streamRoadTellsWhatTheDomRoadTold();
    void onlyRowsOfArrayCommandsAreCut_data();
    void onlyRowsOfArrayCommandsAreCut();
    void malformedFrameIsSkippedAsBefore_data();
    void malformedFrameIsSkippedAsBefore();
    void batchesAreCutByRowsAndBytes();
    void bytesAreCutAsTheirText_data();
    void bytesAreCutAsTheirText();

private:
    // The frame through the session (listener road) and the same frame as a DOM through the
    // parser (the road every frame took before).
    QStringList sessionRoad(const QByteArray &frame);
    QStringList domRoad(const QByteArray &frame);

    // Held as a member because sessionRoad() has to serve the calls posted to it while the session
    // runs.
    std::unique_ptr<MainFrame> m_mainFrame;
};

void tst_FrameRows::init()
{
    m_mainFrame = std::make_unique<MainFrame>();
}

void tst_FrameRows::cleanup()
{
    releaseMainFrame(m_mainFrame);
}

// Failures come back as a one-line list because the QtTest check macros return without a value and
// cannot be used here. Such a text matches no expected list, so the caller's comparison fails and
// shows it.
QStringList tst_FrameRows::sessionRoad(const QByteArray &frame)
{
    ProtocolHandler session;
    session.appendInput(frame + '\n');
    session.start();
    // The session waits for its handler to be made on this thread: keep serving that.
    QDeadlineTimer deadline(10000);
    // Each round waits at most 5 ms for the session to end and then delivers the calls queued for
    // the main frame. One long wait would block this thread while the session waits for it in
    // turn; the deadline turns such a standstill into a failure after ten seconds.
    while (!session.wait(5) && !deadline.hasExpired())
        QCoreApplication::sendPostedEvents(m_mainFrame.get(), QEvent::MetaCall);
    if (!session.isFinished())
        return {QStringLiteral("session did not finish")};
    const QList<ScreenHandler *> bound = session.boundScreenHandlers();
    if (bound.isEmpty())
        return {QStringLiteral("no screen handler")};
    // Read out while the handler is still open, because lines() first has to deliver the calls
    // still queued for it.
    QStringList result = lines(*bound.first());
    session.closeAllScreenHandler();
    return result;
}

QStringList tst_FrameRows::domRoad(const QByteArray &frame)
{
    // This session is never started. It only lends its parser and adapter, which are called
    // straight from this thread, with a local handler set in both places.
    ProtocolHandler session;
    ScreenHandler handler;
    session.adapter->screenHandler = &handler;
    session.p_currSH = &handler;
    // Repaired as the session repairs every frame, then parsed whole.
    QDomDocument document;
    // Ampersands are repaired before control characters, and the result must parse; a fixture that
    // stays broken is reported as text instead of giving an empty list.
    if (!document.setContent(sanitizeXmlControlChars(sanitizeUnescapedAmp(QString::fromUtf8(frame)), nullptr, nullptr)))
        return {QStringLiteral("fixture is not well-formed")};
    QStringList result;
    const QDomElement commands = document.documentElement().firstChildElement(QStringLiteral("COMMANDS"));
    // Only elements are visited, and the record is drained after each one, so the lines keep the
    // order of the commands.
    for (QDomElement command = commands.firstChildElement(); !command.isNull(); command = command.nextSiblingElement()) {
        session.parser.handleCommandElement(command);
        result += lines(handler);
    }
    return result;
}

void tst_FrameRows::streamRoadTellsWhatTheDomRoadTold_data()
{
    QTest::addColumn<QString>("commands");
    QTest::addColumn<QStringList>("rowLines"); // the row writes among the lines, as the DOM road had them

    const QString fieldList = QStringLiteral("<FIELDLIST><FIELD NAME='s_arr.*'/></FIELDLIST>");
    // SUBSCRIPT counts from 1 and the handler's row index from 0, so subscript 1 is written as row
    // 0. Cells are joined with a bar: "&#x41;&#66;" becomes AB, the second of the two values.
    QTest::newRow("entities and character references")
        << "<DISPLAYARRAY ARRCOUNT='1'>" + fieldList
               + "<ROWS><ROW SUBSCRIPT='1'><VS><V>&lt;a&gt; &amp; &quot;b&quot;</V><V>&#x41;&#66;</V></VS></ROW></ROWS>"
                 "</DISPLAYARRAY>"
        << QStringList{"setArrayBuffer(0, s_arr.*, <a> & \"b\"|AB)"};
    QTest::newRow("CDATA, also of blanks only")
        << "<DISPLAYARRAY>" + fieldList
               + "<ROWS><ROW SUBSCRIPT='1'><VS><V><![CDATA[<x> & y]]></V><V><![CDATA[  ]]></V>"
                 "<V>a<![CDATA[ b ]]>c</V></VS></ROW></ROWS></DISPLAYARRAY>"
        << QStringList{};
    // Five cells give four bars. Cells holding only blanks or a line break arrive empty, while the
    // blanks around x are kept, hence "||| x |".
    QTest::newRow("empty cells and cells of blanks")
        << "<DISPLAYARRAY>" + fieldList
               + "<ROWS><ROW SUBSCRIPT='2'><VS><V/><V></V><V>   </V><V> x </V><V>\n</V></VS></ROW></ROWS>"
                 "</DISPLAYARRAY>"
        << QStringList{"setArrayBuffer(1, s_arr.*, ||| x |)"};
    // The text of nested elements counts towards the cell in document order, a, b, c, d, e, while
    // the comment and the instruction add nothing.
    QTest::newRow("nested markup, comments and instructions inside a cell")
        << "<DISPLAYARRAY>" + fieldList
               + "<ROWS><ROW SUBSCRIPT='1'><VS><V>a<B>b<I>c</I></B><!-- no -->d<?pi no?>e</V></VS></ROW></ROWS>"
                 "</DISPLAYARRAY>"
        << QStringList{"setArrayBuffer(0, s_arr.*, abcde)"};
    // The first child element of a ROW supplies the values whatever its name, and only its V
    // children count, so W and the later VS are passed over. A ROW without SUBSCRIPT counts as 0
    // and is written as row -1 with no values.
    QTest::newRow("values element of any name, other children passed over")
        << QStringLiteral("<WAITFOREVENT><ROWS> text <X/><ROW SUBSCRIPT='3'><ANY><V>1</V><W>no</W><V>2</V></ANY>"
                          "<VS><V>second</V></VS></ROW><!-- c --><ROW/></ROWS></WAITFOREVENT>")
        << QStringList{"setArrayBuffer(2, 1|2)", "setArrayBuffer(-1, )"};
    // The subscripts lie beyond or at the edge of the 32-bit range, are padded with blanks or are
    // no number. No line is pinned down here; the two roads only have to agree.
    QTest::newRow("subscripts that name no row")
        << QStringLiteral("<WAITFOREVENT><ROWS><ROW SUBSCRIPT='9999999999'><VS><V>a</V></VS></ROW>"
                          "<ROW SUBSCRIPT='-2147483648'/><ROW SUBSCRIPT=' 7 '/><ROW SUBSCRIPT='x'/></ROWS></WAITFOREVENT>")
        << QStringList{};
    // Cell colours keep the position of their cell, so red on the second of two cells is "|red",
    // while the colour of a row travels as an argument of its own, as blue does for the second
    // row.
    QTest::newRow("colours of rows and cells")
        << "<DISPLAYARRAY>" + fieldList
               + "<ROWS><ROW SUBSCRIPT='1'><VS><V>a</V><V FGCOLOR='red'>b</V></VS></ROW>"
                 "<ROW SUBSCRIPT='2' BGCOLOR='blue'><VS/></ROW><ROW SUBSCRIPT='3'><VS><V>c</V></VS></ROW></ROWS>"
                 "</DISPLAYARRAY>"
        << QStringList{"setArrayBuffer(0, s_arr.*, a|b)", "setArrayColors(0, s_arr.*, |, |red, , )",
                       "setArrayBuffer(1, s_arr.*, )", "setArrayColors(1, s_arr.*, , , blue, )",
                       "setArrayBuffer(2, s_arr.*, c)"};
    QTest::newRow("several ROWS, FIELDLIST between them, lower-case command")
        << QStringLiteral("<inputarray ARRCOUNT='2'><ROWS FULL='1'><ROW SUBSCRIPT='1'><VS><V>x</V></VS></ROW></ROWS>"
                          "<FIELDLIST><FIELD NAME='t'/></FIELDLIST><ROWS/><ROWS></ROWS>"
                          "<ROWS><ROW SUBSCRIPT='2'><VS><V>y</V></VS></ROW></ROWS></inputarray>")
        << QStringList{};
    // An instruction of this name that arrives in the input must not be mistaken for a cut-out
    // block; the row behind it still has to be read.
    QTest::newRow("an instruction of the runtime's own inside ROWS")
        << QStringLiteral("<WAITFOREVENT><ROWS><?tesk-rows 0?><ROW SUBSCRIPT='1'><VS><V>r</V></VS></ROW></ROWS>"
                          "</WAITFOREVENT>")
        << QStringList{"setArrayBuffer(0, r)"};
    // The literal is split after \x01 because the following d would otherwise be taken as a
    // further hex digit. Both control characters, the raw one and the reference, end up as blanks,
    // which gives "c d ".
    QTest::newRow("a bare ampersand and a control character among the rows")
        << "<DISPLAYARRAY>" + fieldList
               + "<ROWS><ROW SUBSCRIPT='1'><VS><V>a & b</V><V>c\x01" "d&#2;</V></VS></ROW></ROWS></DISPLAYARRAY>"
        << QStringList{"setArrayBuffer(0, s_arr.*, a & b|c d )"};
    // With 1024 rows to a batch, 2500 rows need three: 1024, 1024 and 452. The handler must not be
    // able to tell where they were divided.
    QTest::newRow("more rows than one batch holds")
        << "<DISPLAYARRAY ARRCOUNT='2500'>" + fieldList + "<ROWS>" + manyRows(2500) + "</ROWS></DISPLAYARRAY>"
        << QStringList{};
    QTest::newRow("non-ASCII text")
        << "<DISPLAYARRAY>" + fieldList
               + QString::fromUtf8("<ROWS><ROW SUBSCRIPT='1'><VS><V>Grüße €</V><V>\xF0\x9F\x98\x80 x</V></VS></ROW></ROWS>"
                                   "</DISPLAYARRAY>")
        << QStringList{QString::fromUtf8("setArrayBuffer(0, s_arr.*, Grüße €|\xF0\x9F\x98\x80 x)")};
}

void tst_FrameRows::streamRoadTellsWhatTheDomRoadTold()
{
    QFETCH(QString, commands);
    QFETCH(QStringList, rowLines);
    const QByteArray frame = frameOf(commands);
    const QStringList expected = domRoad(frame);
    // Without this check two empty lists would agree and the row would pass without having tested
    // anything.
    QVERIFY(!expected.isEmpty());
    // Checked against the DOM road, so that a change common to both roads is noticed as well. An
    // empty rowLines leaves just the comparison below.
    for (const QString &line : std::as_const(rowLines))
        QVERIFY2(expected.contains(line), qPrintable(line + QStringLiteral(" not among ") + expected.join('\n')));
    QCOMPARE(sessionRoad(frame), expected);
}

void tst_FrameRows::onlyRowsOfArrayCommandsAreCut_data()
{
    QTest::addColumn<QString>("commands");
    // The number of ROWS elements that must be cut out. 0 means that read() declines the frame,
    // and -1 does the same for a frame that gets a document type in front.
    QTest::addColumn<int>("blocks");

    const QString rows = QStringLiteral("<ROWS><ROW SUBSCRIPT='1'><VS><V>a</V></VS></ROW></ROWS>");
    QTest::newRow("DISPLAYARRAY") << "<DISPLAYARRAY>" + rows + "</DISPLAYARRAY>" << 1;
    // One block from the first command and two from the second make three, numbered on across the
    // commands.
    QTest::newRow("every array command, any case")
        << "<InputArray>" + rows + "</InputArray><waitforevent>" + rows + rows + "</waitforevent>" << 3;
    QTest::newRow("ROWS of another command stay") << "<DISPLAYTO>" + rows + "</DISPLAYTO>" << 0;
    QTest::newRow("ROWS deeper down stay") << "<DISPLAYARRAY><X>" + rows + "</X></DISPLAYARRAY>" << 0;
    QTest::newRow("rows without the word ROWS") << QStringLiteral("<DISPLAYARRAY><ROW/></DISPLAYARRAY>") << 0;
    QTest::newRow("a document type keeps the DOM road")
        << "<DISPLAYARRAY>" + rows + "</DISPLAYARRAY>" << -1;
}

void tst_FrameRows::onlyRowsOfArrayCommandsAreCut()
{
    QFETCH(QString, commands);
    QFETCH(int, blocks);
    QString frame = QString::fromUtf8(frameOf(commands));
    if (blocks < 0)
        frame.prepend(QStringLiteral("<!DOCTYPE ENVELOPE>"));
    FrameRows rows;
    // read() returns true only when it has cut something out, so the rows with 0 and with -1 both
    // expect false and end here.
    QCOMPARE(rows.read(frame), blocks > 0);
    if (blocks <= 0)
        return;
    QDomDocument skeleton;
    QVERIFY(skeleton.setContent(rows.takeSkeleton()));
    // The ROWS elements stay in the skeleton as placeholders. They are found in document order,
    // which is why the block number must equal the loop index.
    const QDomNodeList cut = skeleton.elementsByTagName(QStringLiteral("ROWS"));
    QCOMPARE(int(cut.size()), blocks);
    for (int i = 0; i < cut.size(); ++i) {
        const int block = FrameRows::blockOf(cut.at(i).toElement());
        QCOMPARE(block, i);
        QCOMPARE(rows.takeBlock(block).value(0).values(0), QStringList{"a"});
        // A block is handed out once; taking it again gives an empty list.
        QVERIFY(rows.takeBlock(block).isEmpty());
    }
}

void tst_FrameRows::malformedFrameIsSkippedAsBefore_data()
{
    QTest::addColumn<QString>("commands");
    const QString head = QStringLiteral("<DISPLAYARRAY><FIELDLIST><FIELD NAME='s_arr.*'/></FIELDLIST><ROWS>");
    QTest::newRow("cell not closed") << head + "<ROW SUBSCRIPT='1'><VS><V>a</VS></ROW></ROWS></DISPLAYARRAY>";
    QTest::newRow("ROWS not closed") << head + "<ROW SUBSCRIPT='1'><VS><V>a</V></VS></ROW></DISPLAYARRAY>";
    QTest::newRow("end tag of another cell") << head + "<ROW><VS><V>a</W></VS></ROW></ROWS></DISPLAYARRAY>";
    QTest::newRow("attribute twice") << head + "<ROW SUBSCRIPT='1' SUBSCRIPT='2'/></ROWS></DISPLAYARRAY>";
    // The rows themselves are in order here and the fault, an element left open, comes after them.
    // Rows already read must still not reach a handler.
    QTest::newRow("fault after the rows") << head + "<ROW/></ROWS></DISPLAYARRAY><MESSAGE TEXT='x'>";
}

void tst_FrameRows::malformedFrameIsSkippedAsBefore()
{
    QFETCH(QString, commands);
    const QByteArray frame = frameOf(commands);
    QDomDocument document;
    QString error;
    int line = 0;
    int column = 0;
    // The DOM's own message and position serve as the expectation, so the session must report the
    // fault as a parse of the whole unchanged frame would.
    QVERIFY(!document.setContent(QString::fromUtf8(frame), &error, &line, &column));
    // Created before the session starts, so that everything the session writes to stderr is
    // caught.
    StderrCapture capture;
    ProtocolHandler session;
    session.appendInput(frame + '\n');
    session.start();
    // A plain wait is enough, unlike in sessionRoad(), since a skipped frame asks this thread for
    // no handler.
    QVERIFY(session.wait(10000));
    const QString text = capture.text();
    const QString expected = QStringLiteral("ProtocolHandler: XML parse error '%1' at line %2 col %3 \u2014 frame skipped:\n")
                                 .arg(error)
                                 .arg(line)
                                 .arg(column);
    QVERIFY2(text.contains(expected), qPrintable(text));
    // Skipped whole: no handler was even asked for.
    QVERIFY(session.boundScreenHandlers().isEmpty());
}

void tst_FrameRows::batchesAreCutByRowsAndBytes()
{
    const QString wide(200 * 1024, QLatin1Char('w'));
    // The first 1024 rows fill one batch. Row 1025 opens the second, where two wide cells (400 Ki
    // characters) leave it open and the third (600 Ki) closes it at four rows. The empty ROW is
    // left for a batch of its own.
    const QString commands = "<WAITFOREVENT><ROWS>" + manyRows(FrameRows::batchRows + 1)
                             + "<ROW><VS><V>" + wide + "</V></VS></ROW><ROW><VS><V>" + wide + "</V></VS></ROW>"
                             + "<ROW><VS><V>" + wide + "</V></VS></ROW><ROW/></ROWS></WAITFOREVENT>";
    FrameRows rows;
    QVERIFY(rows.read(QString::fromUtf8(frameOf(commands))));
    const QList<ArrayRowBatch> batches = rows.takeBlock(0);
    QList<int> sizes;
    for (const ArrayRowBatch &batch : batches)
        sizes.append(batch.rowCount());
    // Full by rows, then by bytes after the third wide cell, then the rest.
    QCOMPARE(sizes, (QList<int>{FrameRows::batchRows, 4, 1}));
    // Row indexes within a batch start at 0, so index 1023 is the row with subscript 1024.
    QCOMPARE(batches.at(0).values(FrameRows::batchRows - 1), (QStringList{"a1024", "b & 1024"}));
    QCOMPARE(batches.at(1).value(3, 0), wide);
    QCOMPARE(batches.at(2).valueCount(0), 0);
}

namespace {

// What a reader made of a frame: the skeleton, then every block's rows.
QStringList readingOf(FrameRows &rows)
{
    QStringList result{rows.takeSkeleton()};
    // The first empty answer ends the loop, so every block of a fixture needs at least one row, or
    // the blocks after it would go uncompared.
    for (int block = 0;; ++block) {
        const QList<ArrayRowBatch> batches = rows.takeBlock(block);
        if (batches.isEmpty())
            break;
        for (const ArrayRowBatch &batch : batches) {
            for (int r = 0; r < batch.rowCount(); ++r)
                result.append(QString::number(batch.rowIndex(r)) + QLatin1Char(':') + batch.values(r).join('|'));
        }
    }
    return result;
}

} // namespace

void tst_FrameRows::bytesAreCutAsTheirText_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("bytesCut"); // false: the bytes are left to the text road

    const QByteArray rows = "<ROWS><ROW SUBSCRIPT='1'><VS><V>Gr\xC3\xBC\xC3\x9F\xE2\x82\xAC</V>"
                            "<V>\xF0\x9F\x98\x80</V></VS></ROW></ROWS>";
    const QByteArray wide = "<MESSAGE TEXT='\xE2\x82\xAC\xF0\x9F\x98\x80'/>";
    QTest::newRow("non-ASCII before, inside and after the rows")
        << frameOf(QString::fromUtf8(wide + "<DISPLAYARRAY>" + rows + rows + "</DISPLAYARRAY>" + wide)) << true;
    // Pieces of 64 KiB are decoded one by one: the end of the first piece falls among the cells,
    // on every byte of their pattern of 16 (characters of two, three and four bytes).
    for (int shift = 0; shift < 16; ++shift) {
        // At shift 0 the cells begin at byte 65438 of the frame, so the 65536 boundary falls 98
        // bytes into their 640; at shift 15 it falls 83 bytes in. A cell is 16 bytes long, 7 of
        // markup and 9 of text, so the 16 shifts hit each byte of it once.
        const QByteArray padding = QByteArray(64 * 1024 - 200 + shift, 'p');
        QByteArray cells;
        for (int i = 0; i < 40; ++i)
            cells += "<V>\xF0\x9F\x98\x80\xE2\x82\xAC\xC3\xBC</V>";
        QTest::addRow("characters across pieces, shifted by %d", shift)
            << frameOf(QString::fromUtf8("<MESSAGE TEXT='" + padding + "\xE2\x82\xAC'/><WAITFOREVENT><ROWS>"
                                         "<ROW SUBSCRIPT='2'><VS>" + cells + "</VS></ROW></ROWS></WAITFOREVENT>"))
            << true;
    }
    QByteArray invalid = frameOf("<DISPLAYARRAY>" + QString::fromUtf8(rows) + "</DISPLAYARRAY>");
    // The bad byte is put in after the frame is built, because a detour through QString would have
    // turned it into a valid replacement character.
    invalid.replace("Gr", "G\xFF");
    QTest::newRow("no valid UTF-8") << invalid << false;
    QTest::newRow("byte order mark") << "\xEF\xBB\xBF" + frameOf("<DISPLAYARRAY>" + QString::fromUtf8(rows) + "</DISPLAYARRAY>")
                                     << false;
}

void tst_FrameRows::bytesAreCutAsTheirText()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, bytesCut);
    FrameRows fromText;
    QVERIFY(fromText.read(QString::fromUtf8(frame)));
    FrameRows fromBytes;
    QCOMPARE(fromBytes.read(frame), bytesCut);
    if (!bytesCut) {
        // Declined bytes must leave nothing behind in the reader, not even part of a skeleton.
        QVERIFY(fromBytes.takeSkeleton().isEmpty());
        return;
    }
    // Compares the skeleton text as well as row indexes and values, so a character damaged outside
    // the rows shows up too.
    QCOMPARE(readingOf(fromBytes), readingOf(fromText));
}

TESK_TEST_MAIN(tst_FrameRows)
#include "tst_framerows.moc"
