/*
 * Runs WebSocketTransport against a real QWebSocketServer that plays the gateway, and checks the
 * login text, control messages, connection errors, certificate refusal and where replies go.
 * init() builds both ends and diverts the Qt log into m_messages, because part of the behaviour
 * shows only as log lines. connectTransport() opens the connection; from then on m_peer is the
 * gateway's end, through which tests send, and m_peerTexts holds what the transport sent. The last
 * test adds a main frame with its TCP listener.
 */
#include "TestMain.h"

#include "ClientTcp.h"
#include "FakeRuntime.h"
#include "MainFrame.h"
#include "WebSocketTransport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

namespace {

// A Qt message handler is a plain function without an object, so it reaches the current test's
// list through this pointer. It is null outside a test.
QStringList *g_sink = nullptr;
void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (g_sink)
        g_sink->append(message);
}

} // namespace

// The gateway road against a real QWebSocketServer on loopback.
class tst_WebSocket : public QObject
{
    Q_OBJECT

private slots:
    // The lines these tests look for are debug lines of "tesk.protocol", off by default.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("tesk.protocol.debug=true")); }
    void init();
    void cleanup();

    void loginMessage();
    void loginMessageEscapes_data();
    void loginMessageEscapes();
    void loginBeforeConnectSendsNothing();
    void gatewayMessages_data();
    void gatewayMessages();
    void errorAfterLoginIsOnlyLogged();
    void disconnectClearsFlags();
    void refusedConnectionIsReported();
    void untrustedCertificateIsRefused();
    void repliesTakeTheGateway();

private:
    bool connectTransport();
    QStringList m_messages;
    std::unique_ptr<QWebSocketServer> m_server;
    std::unique_ptr<WebSocketTransport> m_transport;
    QWebSocket *m_peer = nullptr; // the gateway's end of the connection
    QStringList m_peerTexts;
};

void tst_WebSocket::init()
{
    m_messages.clear();
    // The sink is set before the handler is installed and the transport built, so that no early
    // line is lost.
    g_sink = &m_messages;
    qInstallMessageHandler(collect);
    m_server = std::make_unique<QWebSocketServer>(QStringLiteral("gateway"), QWebSocketServer::NonSecureMode);
    // No port is given, so the system picks a free one, and the tests ask serverPort() for it.
    QVERIFY(m_server->listen(QHostAddress::LocalHost));
    m_peer = nullptr;
    m_peerTexts.clear();
    connect(m_server.get(), &QWebSocketServer::newConnection, this, [this] {
        // The socket is a child of the server and goes when cleanup() resets the server; it must
        // not be deleted here.
        m_peer = m_server->nextPendingConnection();
        connect(m_peer, &QWebSocket::textMessageReceived, this, [this](const QString &text) { m_peerTexts.append(text); });
    });
    m_transport = std::make_unique<WebSocketTransport>();
}

void tst_WebSocket::cleanup()
{
    // The transport goes before the server, and the handler only after both, so lines logged while
    // they shut down are still collected and not printed.
    m_transport.reset();
    m_server.reset();
    qInstallMessageHandler(nullptr);
    g_sink = nullptr;
}

// Returns true once both ends are up and the transport counts as connected but not yet
// authenticated. Tests need it before they touch m_peer, which is null until then.
bool tst_WebSocket::connectTransport()
{
    // Made before the connection is started, so the signal cannot be missed.
    QSignalSpy connected(m_transport.get(), &WebSocketTransport::connected);
    m_transport->connectToServer(QStringLiteral("127.0.0.1"), m_server->serverPort(), false);
    if (!connected.wait(5000))
        return false;
    // The client side may report the connection before the server's newConnection has been
    // handled, so m_peer needs a wait of its own.
    if (!QTest::qWaitFor([this] { return m_peer != nullptr; }, 5000))
        return false;
    return m_transport->isConnected() && !m_transport->isAuthenticated();
}

void tst_WebSocket::loginMessage()
{
    QVERIFY(connectTransport());
    // The quotation marks in the expected lines are the ones QDebug puts around a QString.
    QVERIFY(m_messages.contains(QStringLiteral("WebSocketTransport: Connecting to \"ws://127.0.0.1:%1\"")
                                    .arg(m_server->serverPort())));
    m_transport->sendGatewayLogin(QStringLiteral("anna"), QStringLiteral("Pa55-w0rd"), QStringLiteral("fibu"));
    // The keys stand in alphabetical order, the order in which a QJsonObject is written.
    QTRY_COMPARE(m_peerTexts, QStringList{"{\"application\":\"fibu\",\"password\":\"Pa55-w0rd\",\"username\":\"anna\"}"});
    QVERIFY(m_messages.contains(QStringLiteral("WebSocketTransport: Sending login for user \"anna\"")));
    // The password must not turn up in any log line, not even as part of a longer one.
    QVERIFY(!m_messages.join('\n').contains(QStringLiteral("Pa55-w0rd")));
}

void tst_WebSocket::loginMessageEscapes_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");

    // The password is a"b\c\" as typed. Its last backslash stands right before a quote, so
    // escaping only one of the two characters would break the string.
    QTest::newRow("quote and backslash") << "o\"brien" << "a\"b\\c\\\"";
    // JSON has a short escape of two characters for each of these five.
    QTest::newRow("named control characters") << "anna" << "\b\f\n\r\t";
    QTest::newRow("other control characters") << "anna" << QString::fromUtf16(u"\x01\x1f\x7f end");
    // The last character takes two UTF-16 code units, which must reach the gateway as one
    // character.
    QTest::newRow("umlauts and a character beyond the basic plane") << QString::fromUtf16(u"J\u00fcrgen")
                                                                     << QString::fromUtf16(u"Gr\u00fc\u00dfe \U0001F600");
    // The password looks like the end of its own string followed by another application field. It
    // has to arrive as password text, with the application still "fibu".
    QTest::newRow("JSON look-alikes") << "anna" << "\",\"application\":\"evil\"}";
}

// The login object is written without a JSON object (so its password can be wiped): it must be
// the very text QJsonDocument writes, and the gateway must read back exactly what was typed.
void tst_WebSocket::loginMessageEscapes()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QVERIFY(connectTransport());
    m_transport->sendGatewayLogin(user, password, QStringLiteral("fibu"));
    QTRY_COMPARE(m_peerTexts.size(), 1);
    const QJsonObject expected{{"username", user}, {"password", password}, {"application", "fibu"}};
    // Compares the exact text, so key order, spacing and the form of each escape count.
    QCOMPARE(m_peerTexts.first(), QString::fromUtf8(QJsonDocument(expected).toJson(QJsonDocument::Compact)));
    QJsonParseError error{};
    const QJsonDocument parsed = QJsonDocument::fromJson(m_peerTexts.first().toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    // Independent of the comparison above: the parsed values must be the ones passed in.
    QCOMPARE(parsed.object(), expected);
}

void tst_WebSocket::loginBeforeConnectSendsNothing()
{
    m_transport->sendGatewayLogin(QStringLiteral("anna"), QStringLiteral("pw"), QStringLiteral("fibu"));
    m_transport->sendMessage(QStringLiteral("x"));
    QVERIFY(m_messages.contains(QStringLiteral("WebSocketTransport: Cannot send login - not connected")));
    QVERIFY(m_messages.contains(QStringLiteral("WebSocketTransport: Cannot send - not connected")));
    // Connecting only now shows that the two earlier calls were dropped and not queued for later.
    QVERIFY(connectTransport());
    // Here the wait has to run out: 300 ms without a message is the success.
    QVERIFY(!QTest::qWaitFor([this] { return !m_peerTexts.isEmpty(); }, 300));
}

void tst_WebSocket::gatewayMessages_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("binary");
    QTest::addColumn<QString>("protocolText"); // what reaches messageReceived, empty for none
    // Stands for both the final state of the flag and whether the authenticated signal is emitted
    // once or not at all.
    QTest::addColumn<bool>("authenticated");
    // The text authenticationFailed must carry; empty means that the signal must not come.
    QTest::addColumn<QString>("failure");
    // Empty means that the log is not checked in this row.
    QTest::addColumn<QString>("logLine");

    // Leading blanks and newlines must not hide a control message.
    QTest::newRow("auth_success after blanks") << "  \n {\"type\":\"auth_success\"}" << false << QString() << true
                                               << QString() << "WebSocketTransport: Gateway authentication successful";
    QTest::newRow("error before login accepted") << "{\"type\":\"error\",\"message\":\"bad password\"}" << false
                                                 << QString() << false << "bad password"
                                                 << "WebSocketTransport: Error from gateway - \"bad password\"";
    QTest::newRow("unknown type") << "{\"type\":\"ping\"}" << false << QString() << false << QString()
                                  << "WebSocketTransport: Unknown JSON message type - \"ping\"";
    // A missing type is reported like an unknown one, with an empty name.
    QTest::newRow("no type") << "{\"x\":1}" << false << QString() << false << QString()
                             << "WebSocketTransport: Unknown JSON message type - \"\"";
    QTest::newRow("invalid json") << "{oops" << false << QString() << false << QString()
                                  << "WebSocketTransport: Invalid JSON message";
    // Blanks may be skipped to tell the kinds of message apart, but protocol text must be passed
    // on unchanged.
    QTest::newRow("protocol text keeps its blanks") << "  <ENVELOPE ID=\"1\">" << false << "  <ENVELOPE ID=\"1\">"
                                                    << false << QString() << QString();
    QTest::newRow("binary is text") << "PROTOCOL?" << true << "PROTOCOL?" << false << QString() << QString();
    // A binary frame is decoded first and then sorted like a text frame, so it can log the
    // transport in as well.
    QTest::newRow("binary control message") << "{\"type\":\"auth_success\"}" << true << QString() << true << QString()
                                            << QString();
}

void tst_WebSocket::gatewayMessages()
{
    QFETCH(QString, message);
    QFETCH(bool, binary);
    QFETCH(QString, protocolText);
    QFETCH(bool, authenticated);
    QFETCH(QString, failure);
    QFETCH(QString, logLine);

    QVERIFY(connectTransport());
    QSignalSpy received(m_transport.get(), &WebSocketTransport::messageReceived);
    QSignalSpy accepted(m_transport.get(), &WebSocketTransport::authenticated);
    QSignalSpy failed(m_transport.get(), &WebSocketTransport::authenticationFailed);
    if (binary)
        m_peer->sendBinaryMessage(message.toUtf8());
    else
        m_peer->sendTextMessage(message);
    // A protocol text after it marks the end of what the transport has seen.
    m_peer->sendTextMessage(QStringLiteral("END"));
    // Messages on one connection keep their order. Once "END" is out, the message before it has
    // been dealt with, even if it led to no signal, so the counts below are final.
    QTRY_VERIFY(!received.isEmpty() && received.last().at(0).toString() == QLatin1String("END"));

    QStringList texts;
    for (const QList<QVariant> &arguments : received)
        texts.append(arguments.at(0).toString());
    // Takes the "END" marker off, leaving only what the message under test produced.
    texts.removeLast();
    QCOMPARE(texts, protocolText.isEmpty() ? QStringList() : QStringList{protocolText});
    QCOMPARE(accepted.size(), authenticated ? 1 : 0);
    QCOMPARE(m_transport->isAuthenticated(), authenticated);
    QCOMPARE(failed.size(), failure.isEmpty() ? 0 : 1);
    if (!failure.isEmpty())
        QCOMPARE(failed.at(0).at(0).toString(), failure);
    if (!logLine.isEmpty())
        QVERIFY2(m_messages.contains(logLine), qPrintable(m_messages.join('\n')));
}

void tst_WebSocket::errorAfterLoginIsOnlyLogged()
{
    QVERIFY(connectTransport());
    QSignalSpy accepted(m_transport.get(), &WebSocketTransport::authenticated);
    QSignalSpy failed(m_transport.get(), &WebSocketTransport::authenticationFailed);
    m_peer->sendTextMessage(QStringLiteral("{\"type\":\"auth_success\"}"));
    // The login must be complete before the error is sent, or this would repeat the case of an
    // error before login.
    QVERIFY(accepted.wait(5000));
    m_peer->sendTextMessage(QStringLiteral("{\"type\":\"error\",\"message\":\"late\"}"));
    // The log line shows that the error has been handled; only then does a count of 0 failures
    // mean anything.
    QTRY_VERIFY(m_messages.contains(QStringLiteral("WebSocketTransport: Error from gateway - \"late\"")));
    QCOMPARE(failed.size(), 0);
    QVERIFY(m_transport->isAuthenticated());
}

void tst_WebSocket::disconnectClearsFlags()
{
    // On a closed transport only the flags change.
    m_transport->disconnectFromServer();
    QVERIFY(!m_transport->isConnected());

    QVERIFY(connectTransport());
    m_peer->sendTextMessage(QStringLiteral("{\"type\":\"auth_success\"}"));
    QTRY_VERIFY(m_transport->isAuthenticated());
    QSignalSpy gone(m_transport.get(), &WebSocketTransport::disconnected);
    // This time the gateway closes, so the transport has to notice the end by itself and drop both
    // flags.
    m_peer->close();
    QVERIFY(gone.wait(5000));
    QVERIFY(!m_transport->isConnected());
    QVERIFY(!m_transport->isAuthenticated());
    QVERIFY(m_messages.contains(QStringLiteral("WebSocketTransport: WebSocket disconnected")));
}

void tst_WebSocket::refusedConnectionIsReported()
{
    // Nothing listens on a port that was just found free, so the connection attempt is refused.
    const quint16 closedPort = FakeRuntime::freePort();
    QSignalSpy errors(m_transport.get(), &WebSocketTransport::connectionError);
    m_transport->connectToServer(QStringLiteral("127.0.0.1"), closedPort, false);
    QVERIFY(errors.wait(5000));
    QCOMPARE(errors.first().at(0).toString(), QStringLiteral("Connection refused by server"));
    QVERIFY(!m_transport->isConnected());
}

void tst_WebSocket::untrustedCertificateIsRefused()
{
    // Without the tool the test is skipped, not failed.
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        QSKIP("openssl is needed to make the self-signed certificate");
    QTemporaryDir dir;
    QProcess make;
    // Option -nodes leaves the key without a passphrase, so QSslKey can read it below, and rsa
    // matches the algorithm named there. Being self-signed, the certificate has no known authority
    // behind it.
    make.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                         "-keyout", dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
    QVERIFY(make.waitForFinished(30000));
    QCOMPARE(make.exitCode(), 0);
    QFile certFile(dir.filePath("cert.pem"));
    QFile keyFile(dir.filePath("key.pem"));
    QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));

    // The server from init() speaks plain ws, so this test needs a secure one of its own.
    QWebSocketServer secure(QStringLiteral("gateway"), QWebSocketServer::SecureMode);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(&certFile, QSsl::Pem));
    configuration.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));
    // Concerns only the server's side, which asks the client for no certificate. The check under
    // test is the one the client makes.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    secure.setSslConfiguration(configuration);
    QVERIFY(secure.listen(QHostAddress::LocalHost));

    QSignalSpy connected(m_transport.get(), &WebSocketTransport::connected);
    QSignalSpy errors(m_transport.get(), &WebSocketTransport::connectionError);
    m_transport->connectToServer(QStringLiteral("127.0.0.1"), secure.serverPort(), true);
    QVERIFY(errors.wait(10000));
    // The refusal has to come before the connection counts as made, so that no login can follow.
    QCOMPARE(connected.size(), 0);
    QVERIFY(!m_transport->isConnected());
    QVERIFY(m_messages.contains(QStringLiteral("WebSocketTransport: SSL errors:")));
    // The reasons depend on the SSL library, so only the presence of at least one list line is
    // checked.
    QVERIFY(m_messages.filter(QRegularExpression(QStringLiteral("^  - "))).size() >= 1);
}

void tst_WebSocket::repliesTakeTheGateway()
{
    // Being local, the frame and its listener are destroyed before cleanup() deletes the transport
    // the listener was given.
    MainFrame mainFrame;
    QVERIFY(mainFrame.listenToPort(0));
    ClientTcp *listener = mainFrame.clientTcp();

    // The gateway's protocol text is fed to a session of its own; its answer is one message.
    QVERIFY(connectTransport());
    // Brings incoming gateway text to the frame; the call after it sends replies the other way.
    // The round trip needs both.
    connect(m_transport.get(), &WebSocketTransport::messageReceived, &mainFrame, &MainFrame::processWebSocketMessage);
    listener->setWebSocketTransport(m_transport.get());
    m_peer->sendTextMessage(QStringLiteral("PROTOCOL?\n"));
    QTRY_COMPARE(m_peerTexts, QStringList{"UIVERSION 1.0"});

    // With the gateway set and connected, even a TCP connection's replies go there.
    FakeRuntime runtime;
    QVERIFY(runtime.connectToClient(listener->serverPort()));
    runtime.sendLine("PROTOCOL?");
    // The count rises from 1 to 2: the answer to a question asked over TCP went to the gateway.
    QTRY_COMPARE(m_peerTexts.size(), 2);
    // The TCP side must not get a copy of that answer.
    QVERIFY(runtime.expectSilence(200));

    // A transport that is set but no longer connected takes nothing.
    m_transport->disconnectFromServer();
    // The transport is still set here, so its connection state has to be looked at for each reply:
    // the same question is now answered over TCP.
    QCOMPARE(runtime.ask("PROTOCOL?"), QByteArray("UIVERSION 1.0"));
    QCOMPARE(m_peerTexts.size(), 2);
    // The holder is a socket of the listener, but no TCP connection of it.
    QCOMPARE(listener->sockets().size(), 2);
}

TESK_TEST_MAIN(tst_WebSocket)
#include "tst_websocket.moc"
