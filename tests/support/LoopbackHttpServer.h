#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// A minimal HTTP/1.1 server on 127.0.0.1 for tests of clients that post to a web service.
// It records every complete request and answers each with a fixed status (a 3xx carries
// the Location set here), or never answers at all (status 0) to exercise time-outs.
class LoopbackHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    explicit LoopbackHttpServer(int status = 200, QObject *parent = nullptr);

    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    QString baseUrl() const; // "http://127.0.0.1:<port>/"

    void setLocation(const QByteArray &location) { m_location = location; }

    const QList<Request> &requests() const { return m_requests; }

signals:
    void requestReceived();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);

    QTcpServer m_server;
    int m_status;
    QByteArray m_location;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Request> m_requests;
};
