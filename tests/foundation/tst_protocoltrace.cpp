/*
 * Checks how ProtocolTrace cleans, folds, formats and drops the texts recorded in it. The trace is
 * shared by the whole process, so init() empties it before each test and each data row. The tests
 * put records in with record() and read them back through dump(), where a line is a time stamp, a
 * direction character and the text. Since stamps differ from run to run, they are cut off with
 * withoutStamp() or matched with stampPattern.
 */
#include "TestMain.h"

#include "ProtocolTrace.h"

#include <QThread>

#include <memory>
#include <vector>

namespace {

// Matches a stamp such as 12:34:56.789. It is also spliced into longer patterns, so it carries no
// anchors of its own.
const QString stampPattern = QStringLiteral("\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d");

// An empty trace still gives one line here, the placeholder text that dump() returns for it.
QStringList dumpLines()
{
    return ProtocolTrace::dump().split(QLatin1Char('\n'));
}

// The line of a dump without its leading time stamp.
QString withoutStamp(const QString &line)
{
    // The stamp has 12 characters and one blank follows, so the direction character stands at
    // index 13.
    return line.mid(13);
}

} // namespace

class TestProtocolTrace : public QObject
{
    Q_OBJECT

private slots:
    void init() { ProtocolTrace::clear(); }

    void storedText_data();
    void storedText();
    void folding_data();
    void folding();
    void dumpFormat();
    void ringKeepsNewest();
    void concurrentWriters();
};

void TestProtocolTrace::storedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");

    QTest::newRow("5000 characters: cut, then shortened to 200 plus ellipsis")
        << QString(5000, QLatin1Char('a')) << QString(200, QLatin1Char('a')) + QStringLiteral("...");
    // The first 1000 characters are 150 x and 850 blanks. They simplify to 150, well below 200,
    // yet the ellipsis must appear because the 500 y behind them were dropped.
    QTest::newRow("first 1000 simplify to 150: marked as cut")
        << QString(150, QLatin1Char('x')) + QString(850, QLatin1Char(' ')) + QString(500, QLatin1Char('y'))
        << QString(150, QLatin1Char('x')) + QStringLiteral("...");
    QTest::newRow("exactly 1000 characters are not cut")
        << QString(150, QLatin1Char('x')) + QString(850, QLatin1Char(' '))
        << QString(150, QLatin1Char('x'));
    QTest::newRow("exactly 200 characters stay whole")
        << QString(200, QLatin1Char('b')) << QString(200, QLatin1Char('b'));
    QTest::newRow("201 characters are shortened")
        << QString(201, QLatin1Char('b')) << QString(200, QLatin1Char('b')) + QStringLiteral("...");
    QTest::newRow("line breaks and indentation become single blanks")
        << QStringLiteral("  <ENVELOPE ID=\"3\">\n\t<COMMANDS>\r\n      <MENU/>\n</COMMANDS>  \n")
        << QStringLiteral("<ENVELOPE ID=\"3\"> <COMMANDS> <MENU/> </COMMANDS>");
    QTest::newRow("empty text") << QString() << QString();
}

void TestProtocolTrace::storedText()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);

    QCOMPARE(ProtocolTrace::prepare(text), stored);
    // prepare() is checked alone first; the record then shows that record() stores the same
    // result. A single record has no count, and for an empty text the line ends after the blank.
    ProtocolTrace::record('<', text);
    QCOMPARE(withoutStamp(ProtocolTrace::dump()), QStringLiteral("< ") + stored);
}

void TestProtocolTrace::folding_data()
{
    QTest::addColumn<QStringList>("records"); // each: direction character, then the text
    QTest::addColumn<QStringList>("expected"); // each: line without stamp, then " xN" when folded

    QStringList eightOthers;
    for (int i = 1; i <= 8; ++i)
        eightOthers << QStringLiteral("<other %1").arg(i);
    // With seven lines in between, the first A is the eighth newest entry and still folds; with
    // all eight it is the ninth and out of reach.
    const QStringList sevenOthers = eightOthers.mid(0, 7);
    auto plain = [](const QStringList &records) {
        QStringList lines;
        for (const QString &r : records)
            lines << r.left(1) + QLatin1Char(' ') + r.mid(1);
        return lines;
    };

    QTest::newRow("same reply twice in a row folds")
        << QStringList{">reply", ">reply"} << QStringList{"> reply x2"};
    QTest::newRow("repeat as the eighth newest folds in place")
        << (QStringList{"<A"} + sevenOthers + QStringList{"<A"})
        << (QStringList{"< A x2"} + plain(sevenOthers));
    QTest::newRow("repeat as the ninth newest is a new entry")
        << (QStringList{"<A"} + eightOthers + QStringList{"<A"})
        << (QStringList{"< A"} + plain(eightOthers) + QStringList{"< A"});
    QTest::newRow("different directions are different entries")
        << QStringList{"<same", ">same"} << QStringList{"< same", "> same"};
    QTest::newRow("texts equal after simplifying fold")
        << QStringList{"<a  b", "<a\n\tb"} << QStringList{"< a b x2"};
}

void TestProtocolTrace::folding()
{
    QFETCH(QStringList, records);
    QFETCH(QStringList, expected);

    for (const QString &r : qAsConst(records))
        ProtocolTrace::record(r.at(0).toLatin1(), r.mid(1));

    QStringList got;
    // Turns a folded line such as "> reply   (x2, last 12:34:56.789)" into "> reply x2", so the
    // expected rows need no times. Lines without a count pass unchanged.
    static const QRegularExpression folded(QStringLiteral("^(.*)   \\(x(\\d+), last ") + stampPattern
                                           + QStringLiteral("\\)$"));
    for (const QString &line : dumpLines()) {
        const QRegularExpressionMatch m = folded.match(withoutStamp(line));
        got << (m.hasMatch() ? m.captured(1) + QStringLiteral(" x") + m.captured(2) : withoutStamp(line));
    }
    QCOMPARE(got, expected);
}

void TestProtocolTrace::dumpFormat()
{
    QCOMPARE(ProtocolTrace::dump(), QStringLiteral("(no protocol trace captured)"));

    ProtocolTrace::record('<', QStringLiteral("pid=12 ppid=0 MENU"));
    ProtocolTrace::record('>', QStringLiteral("<TRIGGERED ID=\"4\"/>"));
    ProtocolTrace::record('>', QStringLiteral("<TRIGGERED ID=\"4\"/>"));
    ProtocolTrace::record('E', QStringLiteral("editor row 3 col 2"));

    const QString dump = ProtocolTrace::dump();
    QVERIFY(!dump.endsWith(QLatin1Char('\n')));
    const QStringList lines = dump.split(QLatin1Char('\n'));
    // Four records give three lines, because the two equal replies share one.
    QCOMPARE(lines.size(), 3);
    QVERIFY2(QRegularExpression(QStringLiteral("^") + stampPattern + QStringLiteral(" < pid=12 ppid=0 MENU$"))
                 .match(lines.at(0)).hasMatch(), qPrintable(lines.at(0)));
    QVERIFY2(QRegularExpression(QStringLiteral("^") + stampPattern
                                + QStringLiteral(" > <TRIGGERED ID=\"4\"/>   \\(x2, last ") + stampPattern
                                + QStringLiteral("\\)$"))
                 .match(lines.at(1)).hasMatch(), qPrintable(lines.at(1)));
    QVERIFY2(QRegularExpression(QStringLiteral("^") + stampPattern + QStringLiteral(" E editor row 3 col 2$"))
                 .match(lines.at(2)).hasMatch(), qPrintable(lines.at(2)));

    ProtocolTrace::clear();
    QCOMPARE(ProtocolTrace::dump(), QStringLiteral("(no protocol trace captured)"));
}

void TestProtocolTrace::ringKeepsNewest()
{
    // All 130 texts differ, so nothing folds. The first line left is 11, so ten were dropped and
    // the ring holds 120.
    for (int i = 1; i <= 130; ++i)
        ProtocolTrace::record('<', QStringLiteral("line %1").arg(i));

    const QStringList lines = dumpLines();
    QCOMPARE(lines.size(), ProtocolTrace::maxEntries);
    QCOMPARE(withoutStamp(lines.first()), QStringLiteral("< line 11"));
    QCOMPARE(withoutStamp(lines.last()), QStringLiteral("< line 130"));
}

void TestProtocolTrace::concurrentWriters()
{
    // Four writers with two lines each: all eight stay within the fold window, so every
    // single record must show up in a count.
    constexpr int threads = 4;
    constexpr int rounds = 500;
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value, since the loop variable moves on while the
        // thread runs. Even rounds write '<' and odd ones '>', 250 of each.
        workers.emplace_back(QThread::create([t] {
            for (int i = 0; i < rounds; ++i)
                ProtocolTrace::record(i % 2 ? '>' : '<', QStringLiteral("worker %1").arg(t));
        }));
        workers.back()->start();
    }
    for (auto &w : workers)
        QVERIFY(w->wait(30000));

    int total = 0;
    static const QRegularExpression count(QStringLiteral("\\(x(\\d+), last "));
    const QStringList lines = dumpLines();
    QCOMPARE(lines.size(), 2 * threads);
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = count.match(line);
        // A line without a count stands for one record. The sum must be 4 x 500 = 2000; a lost
        // update would make it smaller.
        total += m.hasMatch() ? m.captured(1).toInt() : 1;
    }
    QCOMPARE(total, threads * rounds);
}

TESK_TEST_MAIN_CORE(TestProtocolTrace)
#include "tst_protocoltrace.moc"
