// The client's switches, parsed in one place: the port, debug, record/replay, squish and verify
// rules as the protocol engine, the main window and start-up rely on them.
#include "TestMain.h"

#include "CommandLine.h"

// Qt Test fills the table from switches_data() and then runs switches() once for each row, so a
// new rule for a switch needs a new row, not a new slot.
class tst_CommandLine : public QObject
{
    Q_OBJECT

private slots:
    void switches_data();
    void switches();
};

void tst_CommandLine::switches_data()
{
    // The values of a row must follow the order of these columns. "ports" is the whole port list
    // joined by commas, and an empty "record" or "replay" says that the switch is absent.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("ports");
    QTest::addColumn<bool>("debug");
    QTest::addColumn<bool>("squish");
    QTest::addColumn<bool>("verify");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("replay");

    const QString none;
    QTest::newRow("nothing") << QStringList{"tesk5"} << none << false << false << false << none << none;
    QTest::newRow("-p 4000") << QStringList{"tesk5", "-p", "4000"} << "4000" << false << false << false << none << none;
    QTest::newRow("-p twice: both seen, the last counts")
        << QStringList{"tesk5", "-p", "4000", "-p", "1350"} << "4000,1350" << false << false << false << none << none;
    QTest::newRow("-p as the last argument is ignored")
        << QStringList{"tesk5", "-p"} << none << false << false << false << none << none;
    QTest::newRow("-p with a word: port 0") << QStringList{"tesk5", "-p", "abc"} << "0" << false << false << false
                                            << none << none;
    // Cut to 16 bits, 70000 would become 70000 - 65536 = 4464, a valid port that nobody asked for.
    // The row demands 0 instead.
    QTest::newRow("-p above 65535: port 0, not a wrapped port")
        << QStringList{"tesk5", "-p", "70000"} << "0" << false << false << false << none << none;
    QTest::newRow("-D anywhere") << QStringList{"tesk5", "x", "-D", "y"} << none << true << false << false << none
                                 << none;
    // -p takes the next argument whatever it looks like. "-D" is no number, so the port is 0, and
    // being used up it doesn't turn debug on.
    QTest::newRow("-D as the value of -p is the port only")
        << QStringList{"tesk5", "-p", "-D"} << "0" << false << false << false << none << none;
    QTest::newRow("-squish is one switch") << QStringList{"tesk5", "-squish"} << none << false << true << false
                                           << none << none;
    QTest::newRow("-s is no -squish") << QStringList{"tesk5", "-s"} << none << false << false << false << none
                                      << none;
    QTest::newRow("--verify after others") << QStringList{"tesk5", "-D", "--verify"} << none << true << false << true
                                           << none << none;
    QTest::newRow("-d without a file") << QStringList{"tesk5", "-d"} << none << false << false << false
                                       << "debug.out" << none;
    QTest::newRow("-r without a file") << QStringList{"tesk5", "-r"} << none << false << false << false << none
                                       << "debug.in";
    QTest::newRow("-d and -r with files")
        << QStringList{"tesk5", "-d", "rec.txt", "-r", "play.txt"} << none << false << false << false << "rec.txt"
        << "play.txt";
    // parse() passes over element 0: "--verify" stands where the program path goes and is not
    // seen, while "-D" at index 1 is.
    QTest::newRow("the program path is no switch for start-up")
        << QStringList{"--verify", "-D"} << none << true << false << false << none << none;
    QTest::newRow("unknown switches are left alone")
        << QStringList{"tesk5", "-style", "fusion", "--x", "-D"} << none << true << false << false << none << none;
}

void tst_CommandLine::switches()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, ports);
    QFETCH(bool, debug);
    QFETCH(bool, squish);
    QFETCH(bool, verify);
    QFETCH(QString, record);
    QFETCH(QString, replay);

    const CommandLine line = CommandLine::parse(arguments);
    // Read as every reader but start-up reads it, the program path counts as an argument too.
    const CommandLine every = CommandLine::parseEvery(arguments.mid(1));
    QCOMPARE(every.debug, debug);
    // mid(1) has dropped the program path, so parseEvery() must start at element 0 of what it
    // gets. For "-p 4000" it gets {"-p", "4000"}; skipping the first element would lose the port
    // and the lists would differ.
    QCOMPARE(every.ports, line.ports);
    QStringList seen;
    for (quint16 port : line.ports)
        seen.append(QString::number(port));
    QCOMPARE(seen.join(QLatin1Char(',')), ports);
    QCOMPARE(line.debug, debug);
    QCOMPARE(line.squish, squish);
    QCOMPARE(line.verify, verify);
    // The expected file name also carries the expected flag. The name itself is compared only when
    // the switch is on, so what recordFile holds otherwise is left open.
    QCOMPARE(line.record, !record.isEmpty());
    if (line.record)
        QCOMPARE(line.recordFile, record);
    QCOMPARE(line.replay, !replay.isEmpty());
    if (line.replay)
        QCOMPARE(line.replayFile, replay);
}

TESK_TEST_MAIN_CORE(tst_CommandLine)
#include "tst_commandline.moc"
