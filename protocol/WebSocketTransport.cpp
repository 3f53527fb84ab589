#include "LogCategories.h"
#include "WebSocketTransport.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketProtocol>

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
    disconnectFromServer();
}

void WebSocketTransport::connectToServer(const QString &host, int port, bool ssl)
{
    const QUrl url(QStringLiteral("%1://%2:%3").arg(ssl ? QStringLiteral("wss") : QStringLiteral("ws"), host,
                                                    QString::number(port)));
    qDebug() << "WebSocketTransport: Connecting to" << url.toString();
    m_authenticated = false;
    m_socket->open(url);
}

void WebSocketTransport::disconnectFromServer()
{
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    m_connected = false;
    m_authenticated = false;
}

void WebSocketTransport::sendGatewayLogin(const QString &username, const QString &password,
                                          const QString &application)
{
    if (!m_connected) {
        qWarning() << "WebSocketTransport: Cannot send login - not connected";
        return;
    }
    QJsonObject login;
    login.insert(QStringLiteral("username"), username);
    login.insert(QStringLiteral("password"), password);
    login.insert(QStringLiteral("application"), application);
    qDebug() << "WebSocketTransport: Sending login for user" << username;
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(login).toJson(QJsonDocument::Compact)));
}

void WebSocketTransport::sendMessage(const QString &message)
{
    if (!m_connected) {
        qWarning() << "WebSocketTransport: Cannot send - not connected";
        return;
    }
    m_socket->sendTextMessage(message);
    // The message holds field values: protocol trace only.
    qCDebug(lcProtocol) << "WebSocketTransport: Sent -" << message.left(100);
}

void WebSocketTransport::onSocketConnected()
{
    qDebug() << "WebSocketTransport: WebSocket connected";
    m_connected = true;
    emit connected();
}

void WebSocketTransport::onSocketDisconnected()
{
    qDebug() << "WebSocketTransport: WebSocket disconnected";
    m_connected = false;
    m_authenticated = false;
    emit disconnected();
}

void WebSocketTransport::onTextMessageReceived(const QString &message)
{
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

void WebSocketTransport::processJsonMessage(const QString &message)
{
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
    if (!document.isObject()) {
        qWarning() << "WebSocketTransport: Invalid JSON message";
        return;
    }
    const QJsonObject object = document.object();
    const QString type = object.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("auth_success")) {
        qDebug() << "WebSocketTransport: Gateway authentication successful";
        m_authenticated = true;
        emit authenticated();
    } else if (type == QLatin1String("error")) {
        const QString text = object.value(QStringLiteral("message")).toString();
        qWarning() << "WebSocketTransport: Error from gateway -" << text;
        if (!m_authenticated)
            emit authenticationFailed(text);
    } else {
        qDebug() << "WebSocketTransport: Unknown JSON message type -" << type;
    }
}

void WebSocketTransport::onSocketError(QAbstractSocket::SocketError error)
{
    qWarning() << "WebSocketTransport: WebSocket error -" << m_socket->errorString();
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

void WebSocketTransport::onSslErrors(const QList<QSslError> &errors)
{
    // Not ignored: a gateway whose certificate cannot be verified is refused.
    qWarning() << "WebSocketTransport: SSL errors:";
    for (const QSslError &error : errors)
        qWarning().noquote() << "  -" << error.errorString();
}
