/*
 * Wraps a QWebSocket and turns its events into signals for connection, gateway login, errors and
 * messages. connectToServer opens the socket, and once connected() has been emitted
 * sendGatewayLogin can send the credentials as one JSON object. Incoming text that starts with a
 * brace is handled here as gateway control, while other text is passed on through messageReceived.
 * Two flags carry the state: m_connected guards sending, and m_authenticated decides whether a
 * gateway error counts as a failed login.
 */
#include "FreedMemoryScrub.h"
#include "LogCategories.h"
#include "SecretText.h"
#include "WebSocketTransport.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketProtocol>

namespace {

// One member of a compact JSON object as Qt's writer escapes it.
void appendJsonMember(QString &out, QLatin1String key, const QString &value)
{
    static const char hex[] = "0123456789abcdef";
    out += QLatin1Char('"') + key + QLatin1String("\":\"");
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\b': out += QLatin1String("\\b"); break;
        case '\f': out += QLatin1String("\\f"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20) {
                out += QLatin1String("\\u00");
                out += QLatin1Char(hex[c.unicode() >> 4]);
                out += QLatin1Char(hex[c.unicode() & 0xf]);
            } else {
                out += c;
            }
        }
    }
    out += QLatin1Char('"');
}

} // namespace

// The socket is a child of this object and is deleted with it.
WebSocketTransport::WebSocketTransport(QObject *parent)
    : QObject(parent)
    , m_socket(new QWebSocket(QString(), QWebSocketProtocol::Version13, this))
{
    connect(m_socket, &QWebSocket::connected, this, &WebSocketTransport::onSocketConnected);
    connect(m_socket, &QWebSocket::disconnected, this, &WebSocketTransport::onSocketDisconnected);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &WebSocketTransport::onTextMessageReceived);
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, &WebSocketTransport::onBinaryMessageReceived);
    // Qt 6.4 names the error signal error(); errorOccurred() came later.
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            &WebSocketTransport::onSocketError);
    connect(m_socket, &QWebSocket::sslErrors, this, &WebSocketTransport::onSslErrors);
}

WebSocketTransport::~WebSocketTransport()
{
    // The socket still exists here, because QObject deletes its children only after this
    // destructor body has finished.
    disconnectFromServer();
}

void WebSocketTransport::connectToServer(const QString &host, int port, bool ssl)
{
    const QUrl url(QStringLiteral("%1://%2:%3").arg(ssl ? QStringLiteral("wss") : QStringLiteral("ws"), host,
                                                    QString::number(port)));
    qCDebug(lcProtocol) << "WebSocketTransport: Connecting to" << url.toString();
    m_authenticated = false;
    m_socket->open(url);
}

void WebSocketTransport::disconnectFromServer()
{
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    // Cleared at once instead of waiting for the socket's signal, so sends are refused while the
    // closing handshake is still under way.
    m_connected = false;
    m_authenticated = false;
}

void WebSocketTransport::sendGatewayLogin(const QString &username, const QString &password,
                                          const QString &application)
{
    if (!m_connected) {
        qCWarning(lcProtocol) << "WebSocketTransport: Cannot send login - not connected";
        return;
    }
    // The compact object QJsonDocument writes, keys in its order, built in one buffer that is
    // wiped once sent: a JSON object and its text would leave copies of the password behind.
    QString login;
    // Room for the worst case, so the buffer never moves: a reallocation would free a block with
    // part of the password in it that the wipe no longer reaches. The fixed text takes 46
    // characters, within the 64, and each input character grows to six at most.
    login.reserve(64 + 6 * (username.size() + password.size() + application.size()));
    login += QLatin1Char('{');
    appendJsonMember(login, QLatin1String("application"), application);
    login += QLatin1Char(',');
    appendJsonMember(login, QLatin1String("password"), password);
    login += QLatin1Char(',');
    appendJsonMember(login, QLatin1String("username"), username);
    login += QLatin1Char('}');
    qCDebug(lcProtocol) << "WebSocketTransport: Sending login for user" << username;
    {
        // The socket makes the message UTF-8 and frames it in buffers of its own, which it frees
        // before it returns (the frame it keeps to send is masked): freed, they are overwritten.
        const FreedMemoryScrub scrub;
        // The inner block ends the scrub's lifetime right after the send, before the buffer itself
        // is wiped.
        m_socket->sendTextMessage(login);
    }
    SecretText::wipe(login);
}

// Needs a connection but does not check for a login, so that order is up to the caller. Without a
// connection the message is dropped with a warning, not queued.
void WebSocketTransport::sendMessage(const QString &message)
{
    if (!m_connected) {
        qCWarning(lcProtocol) << "WebSocketTransport: Cannot send - not connected";
        return;
    }
    m_socket->sendTextMessage(message);
    // The message holds field values: protocol trace only.
    qCDebug(lcProtocol) << "WebSocketTransport: Sent -" << message.left(100);
}

void WebSocketTransport::onSocketConnected()
{
    qCDebug(lcProtocol) << "WebSocketTransport: WebSocket connected";
    m_connected = true;
    emit connected();
}

// Both flags fall before the signal goes out, so a slot that reconnects or sends sees the closed
// state.
void WebSocketTransport::onSocketDisconnected()
{
    qCDebug(lcProtocol) << "WebSocketTransport: WebSocket disconnected";
    m_connected = false;
    m_authenticated = false;
    emit disconnected();
}

void WebSocketTransport::onTextMessageReceived(const QString &message)
{
    // Trimming serves the test only; other text is emitted unchanged, blanks included. Any text
    // whose first visible character is a brace is kept from messageReceived, even if it turns out
    // not to be valid JSON.
    if (message.trimmed().startsWith(QLatin1Char('{'))) {
        processJsonMessage(message);
        return;
    }
    emit messageReceived(message);
}

void WebSocketTransport::onBinaryMessageReceived(const QByteArray &message)
{
    onTextMessageReceived(QString::fromUtf8(message));
}

// A missing or non-text "type" reads as an empty string and ends in the unknown branch, which only
// logs. Text that does not parse to an object is logged and dropped without a signal.
void WebSocketTransport::processJsonMessage(const QString &message)
{
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
    if (!document.isObject()) {
        qCWarning(lcProtocol) << "WebSocketTransport: Invalid JSON message";
        return;
    }
    const QJsonObject object = document.object();
    const QString type = object.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("auth_success")) {
        qCDebug(lcProtocol) << "WebSocketTransport: Gateway authentication successful";
        m_authenticated = true;
        emit authenticated();
    } else if (type == QLatin1String("error")) {
        const QString text = object.value(QStringLiteral("message")).toString();
        qCWarning(lcProtocol) << "WebSocketTransport: Error from gateway -" << text;
        // Before the login succeeds an error is taken as its refusal. Afterwards it is only
        // logged, and the login flag stays set.
        if (!m_authenticated)
            emit authenticationFailed(text);
    } else {
        qCDebug(lcProtocol) << "WebSocketTransport: Unknown JSON message type -" << type;
    }
}

// Only translates and reports; the two flags are left to onSocketDisconnected. Codes without a
// text of their own fall back to the socket's message.
void WebSocketTransport::onSocketError(QAbstractSocket::SocketError error)
{
    qCWarning(lcProtocol) << "WebSocketTransport: WebSocket error -" << m_socket->errorString();
    QString text;
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        text = tr("Connection refused by server");
        break;
    case QAbstractSocket::RemoteHostClosedError:
        text = tr("Server closed the connection");
        break;
    case QAbstractSocket::HostNotFoundError:
        text = tr("Server not found");
        break;
    case QAbstractSocket::SocketTimeoutError:
        text = tr("Connection timeout");
        break;
    default:
        text = m_socket->errorString();
        break;
    }
    emit connectionError(text);
}

// Only logs. Going on would take a call to ignoreSslErrors(); without it Qt ends the handshake.
void WebSocketTransport::onSslErrors(const QList<QSslError> &errors)
{
    // Not ignored: a gateway whose certificate cannot be verified is refused.
    qCWarning(lcProtocol) << "WebSocketTransport: SSL errors:";
    for (const QSslError &error : errors)
        qCWarning(lcProtocol).noquote() << "  -" << error.errorString();
}
