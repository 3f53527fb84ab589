#pragma once

#include <QAbstractSocket>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>

class QWebSocket;

// The WebSocket road to the 4GL runtime: one gateway connection carries a JSON login, the
// gateway's JSON control messages and then the protocol text in both directions, one unit per
// text message.
class WebSocketTransport : public QObject
{
    Q_OBJECT

public:
    explicit WebSocketTransport(QObject *parent = nullptr);
    ~WebSocketTransport() override;

    void connectToServer(const QString &host, int port, bool ssl);
    void disconnectFromServer();
    void sendGatewayLogin(const QString &username, const QString &password, const QString &application);
    void sendMessage(const QString &message);

    bool isConnected() const { return m_connected; }
    bool isAuthenticated() const { return m_authenticated; }
    QWebSocket *socket() const { return m_socket; }

signals:
    void connected();
    void disconnected();
    void authenticated();
    void authenticationFailed(const QString &message);
    void connectionError(const QString &text);
    void messageReceived(const QString &message);

private slots:
    void onSocketConnected();
    void onSocketDisconnected();
    void onTextMessageReceived(const QString &message);
    void onBinaryMessageReceived(const QByteArray &message);
    void onSocketError(QAbstractSocket::SocketError error);
    void onSslErrors(const QList<QSslError> &errors);

private:
    void processJsonMessage(const QString &message);

    QWebSocket *m_socket = nullptr;
    bool m_connected = false;
    bool m_authenticated = false;
};
