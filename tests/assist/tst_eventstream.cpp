// Cutting a server-sent event stream into events, whatever line ends it uses and wherever the
// network cuts it into chunks.
#include "TestMain.h"

#include "EventStreamSplitter.h"

namespace {

// Takes out the events complete so far. An unfinished one stays in the splitter, so this can be
// called after each chunk.
QList<QByteArray> events(EventStreamSplitter &splitter)
{
    QList<QByteArray> found;
    QByteArray event;
    while (splitter.takeEvent(&event))
        found << event;
    return found;
}

} // namespace

class tst_EventStream : public QObject
{
    Q_OBJECT

private slots:
    void lineEnds_data();
    void lineEnds();
    void everyCutGivesTheSameEvents_data();
    void everyCutGivesTheSameEvents();
    void partialEventWaits();
    void oversizedEventStopsTheStream();
};

void tst_EventStream::lineEnds_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QList<QByteArray>>("expected");
    // One expectation for the line end rows: inside an event the lines come back joined by LF,
    // whatever ended them in the stream, and the empty line is not part of it.
    const QList<QByteArray> two{"data: {\"a\":1}", "event: x\ndata: 2"};
    QTest::newRow("LF") << QByteArray("data: {\"a\":1}\n\nevent: x\ndata: 2\n\n") << two;
    QTest::newRow("CRLF") << QByteArray("data: {\"a\":1}\r\n\r\nevent: x\r\ndata: 2\r\n\r\n") << two;
    QTest::newRow("CR") << QByteArray("data: {\"a\":1}\r\revent: x\rdata: 2\r\r") << two;
    QTest::newRow("mixed") << QByteArray("data: {\"a\":1}\r\n\nevent: x\rdata: 2\n\r\n") << two;
    // Extra empty lines must not turn into empty events.
    QTest::newRow("empty lines between events") << QByteArray("\n\ndata: {\"a\":1}\n\n\n\nevent: x\ndata: 2\n\n") << two;
    QTest::newRow("an event without its empty line is not complete")
        << QByteArray("data: {\"a\":1}\n\nevent: x\ndata: 2\n") << QList<QByteArray>{"data: {\"a\":1}"};
}

void tst_EventStream::lineEnds()
{
    QFETCH(QByteArray, stream);
    QFETCH(QList<QByteArray>, expected);
    EventStreamSplitter splitter;
    QVERIFY(splitter.append(stream));
    QCOMPARE(events(splitter), expected);
}

void tst_EventStream::everyCutGivesTheSameEvents_data()
{
    lineEnds_data();
}

void tst_EventStream::everyCutGivesTheSameEvents()
{
    QFETCH(QByteArray, stream);
    QFETCH(QList<QByteArray>, expected);
    // The first and last cut leave one chunk empty. The hard cuts fall between CR and LF: in the
    // CRLF row, after byte 14, where the LF must not count as another line end.
    for (int cut = 0; cut <= stream.size(); ++cut) {
        EventStreamSplitter splitter;
        QList<QByteArray> found;
        QVERIFY(splitter.append(stream.left(cut)));
        // Taken between the chunks, so an event handed out early must not turn up again after the
        // second.
        found += events(splitter);
        QVERIFY(splitter.append(stream.mid(cut)));
        found += events(splitter);
        QVERIFY2(found == expected, qPrintable(QStringLiteral("cut after byte %1").arg(cut)));
    }
}

void tst_EventStream::partialEventWaits()
{
    EventStreamSplitter splitter;
    QVERIFY(splitter.append("data: {\"type\":\"progress\"}\n\ndata: {\"type\":\"do"));
    QCOMPARE(events(splitter), QList<QByteArray>{"data: {\"type\":\"progress\"}"});
    // This ends the data line but is not yet an empty line, so nothing is complete.
    QVERIFY(splitter.append("ne\"}\n"));
    QVERIFY(events(splitter).isEmpty());
    QVERIFY(splitter.append("\n"));
    QCOMPARE(events(splitter), QList<QByteArray>{"data: {\"type\":\"done\"}"});
}

void tst_EventStream::oversizedEventStopsTheStream()
{
    // The limit counts the event without its empty line: "data: " and ten digits make 16.
    EventStreamSplitter splitter(16);
    QVERIFY(splitter.append("data: 0123456789\n\n")); // 16 bytes: at the limit
    QCOMPARE(events(splitter).size(), 1);
    QVERIFY(splitter.append("data: 01234"));
    // 11 bytes waiting and 6 new ones make 17, so the append fails before any line end is seen.
    QVERIFY(!splitter.append("567890"));
    QVERIFY(splitter.overflowed());
    // The overflow lasts: a short event that would fit is refused as well.
    QVERIFY(!splitter.append("\n\ndata: x\n\n"));
    QVERIFY(events(splitter).isEmpty());
}

TESK_TEST_MAIN_CORE(tst_EventStream)
#include "tst_eventstream.moc"
