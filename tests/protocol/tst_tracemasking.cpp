#include "TestMain.h"

#include "ProtocolHandler.h"
#include "ProtocolTrace.h"
#include "Response.h"

// A reply that carries a password value goes out unchanged, while the exchange ring (which
// incidents paste) holds it masked.
class TestTraceMasking : public QObject
{
    Q_OBJECT

private slots:
    void passwordValuesStayOutOfTheRing();
};

void TestTraceMasking::passwordValuesStayOutOfTheRing()
{
    const QString reply = QStringLiteral("<TRIGGERED ID=\"ACCEPT\">\n <SVS>\n  <SV>geheim</SV>\n </SVS>\n</TRIGGERED>\n");
    const QString masked = QStringLiteral("<TRIGGERED ID=\"ACCEPT\">\n <SVS>\n  <SV>***</SV>\n </SVS>\n</TRIGGERED>\n");
    Response::rememberMasked(reply, masked);
    ProtocolTrace::clear();

    ProtocolHandler handler;
    QSignalSpy sent(&handler, &ProtocolHandler::makeResponse);
    handler.fglFormResponse(reply);
    QCOMPARE(sent.count(), 1);
    QVERIFY(sent.first().first().toString().contains(QLatin1String("geheim")));
    const QString ring = ProtocolTrace::dump();
    QVERIFY2(!ring.contains(QLatin1String("geheim")), qPrintable(ring));
    QVERIFY2(ring.contains(QLatin1String("***")), qPrintable(ring));

    // Replies without secrets are recorded as they are.
    handler.fglFormResponse(QStringLiteral("<TRIGGERED ID=\"INTERRUPT\"/>"));
    QVERIFY(ProtocolTrace::dump().contains(QLatin1String("INTERRUPT")));
}

TESK_TEST_MAIN(TestTraceMasking)
#include "tst_tracemasking.moc"
