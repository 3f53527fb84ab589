#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

class QTcpServer;
class QTcpSocket;

// A minimal HTTP/1.1 server on 127.0.0.1 for tests of web clients. By default it records
// every complete request and answers each with a fixed status (a 3xx carries the Location
// set here), or never answers at all (status 0) to exercise time-outs. Paths given a list of
// responses answer with bodies: byte ranges (206), a range ignored (200), a cut connection,
// a stall, an unknown total ("*"), no length at all, a body in pieces (each written on its own,
// the next one at once or only when the test releases it, as an event stream arrives), a body
// that repeats for a given size or for ever, a range answered from the wrong byte or with a
// wrong total. With a certificate it speaks HTTPS.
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

    struct Response
    {
        int status = 200;
        QByteArray body;
        QString bodyFile;            // streamed from this file instead of body
        bool honourRange = true;     // false: a Range request gets 200 and the whole body
        qint64 cutAfter = -1;        // close the connection after this many bytes of the body
        qint64 stallAfter = -1;      // stop sending after this many bytes, keep the connection
        bool unknownTotal = false;   // "Content-Range: bytes a-b/*"
        bool noLength = false;       // no Content-Length: the body ends with the connection
        QList<QByteArray> pieces;    // the body in these pieces, each written on its own (body unused)
        bool piecesOnRelease = false; // the first piece at once, each next one on releasePiece()
        bool bodyWithError = false;  // the body goes out with a status other than 200 and 206 too
        QByteArray repeat;           // after the body, these bytes again and again ...
        qint64 repeatBytes = -1;     // ... for this many bytes in all; -1: for ever, without a length
        qint64 rangeFrom = -1;       // a Range request is answered from this byte instead
        qint64 claimedTotal = -1;    // the total a 206 names in its Content-Range instead of the real one
        QList<QPair<QByteArray, QByteArray>> headers;
    };

    explicit LoopbackHttpServer(int status = 200, QObject *parent = nullptr);
    ~LoopbackHttpServer() override;

    // HTTPS with this certificate and key, for every connection accepted after the call.
    void setTls(const QSslCertificate &certificate, const QSslKey &key);

    // On 127.0.0.1; port 0: a free one.
    bool listen(quint16 port = 0);
    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>/" ("https://" with a certificate)

    void setLocation(const QByteArray &location) { m_location = location; }

    // Requests for this path take the next response of the list; the last one repeats.
    void setResponses(const QByteArray &path, const QList<Response> &responses);
    void setResponse(const QByteArray &path, const Response &response) { setResponses(path, {response}); }
    // A request alike the last one for its path, after that one's connection broke before its
    // response was through, takes that response again instead of the next: the network layer
    // sends such a request again by itself, and it must not take what the client's own next
    // request is meant to get.
    void setResendsAnsweredAlike(bool alike) { m_resendsAlike = alike; }

    // Ends every connection whose response stalled (Response::stallAfter), as a network cut.
    void cutStalled();
    // Writes the next piece of every response that waits for a release; the last piece ends
    // its connection. Returns how many responses got a piece.
    int releasePiece();
    // Responses still holding pieces back for a release.
    int heldResponses() const;

    const QList<Request> &requests() const { return m_requests; }
    QList<Request> requestsFor(const QByteArray &path) const;

signals:
    void requestReceived();

private:
    struct Transfer;
    struct LastAnswer
    {
        Request request;
        int index = 0;
        QTcpSocket *socket = nullptr; // while its connection lasts
        bool broken = false;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request, const Response &response);
    void pump(QTcpSocket *socket);
    void writePiece(QTcpSocket *socket);
    void connectionEnds(QTcpSocket *socket, bool broken);

    QTcpServer *m_server = nullptr;
    int m_status;
    QByteArray m_location;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QTcpSocket *, Transfer *> m_transfers;
    QList<Request> m_requests;
    QHash<QByteArray, QList<Response>> m_responses;
    QHash<QByteArray, int> m_answered;
    QHash<QByteArray, LastAnswer> m_lastAnswers;
    bool m_resendsAlike = false;
    QSslCertificate m_certificate;
    QSslKey m_key;
};

// A fresh self-signed certificate for 127.0.0.1 and its key, made with the openssl tool.
bool makeTestCertificate(const QString &directory, QSslCertificate *certificate, QSslKey *key);
