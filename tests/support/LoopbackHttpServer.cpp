/*
 * Answers HTTP requests on loopback with prepared responses, driven by socket signals. onReadyRead
 * collects bytes until a request is complete, picks the response for its path and passes it to
 * answer, which builds a Transfer and writes the head. The body then leaves through pump, or
 * through writePiece when it is given in pieces, and bytesWritten calls pump again as the socket
 * drains. m_transfers owns each Transfer under its socket; an entry still there when the
 * connection closes means the response was not through, which is how connectionEnds learns that it
 * broke.
 */
#include "LoopbackHttpServer.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <limits>
#include <memory>

namespace {

// Accepts encrypted connections when it has a certificate.
class TlsCapableServer : public QTcpServer
{
public:
    using QTcpServer::QTcpServer;
    QSslCertificate certificate;
    QSslKey key;

protected:
    // The QSslSocket is queued like a plain one, so onNewConnection handles both alike. The
    // handshake goes on from the event loop afterwards, and readyRead then brings decrypted bytes.
    void incomingConnection(qintptr handle) override
    {
        if (certificate.isNull()) {
            QTcpServer::incomingConnection(handle);
            return;
        }
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        // A client that refuses the certificate just drops the connection.
        QObject::connect(socket, &QSslSocket::sslErrors, socket, [] {});
        socket->startServerEncryption();
        addPendingConnection(socket);
    }
};

// Both the largest single write of pump and the backlog below which it writes more, so an endless
// body never queues two full chunks at once.
constexpr qint64 pumpChunk = 256 * 1024;

} // namespace

struct LoopbackHttpServer::Transfer
{
    std::unique_ptr<QFile> file;
    QByteArray body;
    qint64 position = 0; // next body byte to send
    qint64 end = 0;      // one past the last body byte to send
    // Counts body bytes handed to the socket, while position is an offset in the body: a range
    // from 500 starts with position 500 and sent 0. The cut and stall limits are measured against
    // sent.
    qint64 sent = 0;
    qint64 cutAfter = -1;
    qint64 stallAfter = -1;
    bool closeAtEnd = true;
    QList<QByteArray> pieces; // still to be written, in order
    bool piecesOnRelease = false;
    QByteArray repeated; // the repeated part, laid out to a chunk and one pattern more
    int pattern = 0;     // length of one pattern in it
};

LoopbackHttpServer::LoopbackHttpServer(int status, QObject *parent)
    : QObject(parent), m_server(new TlsCapableServer(this)), m_status(status)
{
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::onNewConnection);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The sockets are children of this object, but the transfers are plain pointers that nothing
    // else frees.
    qDeleteAll(m_transfers);
}

void LoopbackHttpServer::setTls(const QSslCertificate &certificate, const QSslKey &key)
{
    m_certificate = certificate;
    m_key = key;
    // The cast holds because the constructor makes m_server a TlsCapableServer. The copy in
    // m_certificate decides the scheme in baseUrl.
    auto *server = static_cast<TlsCapableServer *>(m_server);
    server->certificate = certificate;
    server->key = key;
}

bool LoopbackHttpServer::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 LoopbackHttpServer::port() const
{
    return m_server->serverPort();
}

QString LoopbackHttpServer::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2/").arg(m_certificate.isNull() ? "http" : "https").arg(port());
}

void LoopbackHttpServer::setResponses(const QByteArray &path, const QList<Response> &responses)
{
    m_responses.insert(path, responses);
    // A new list starts at its first response, and no request made before it can count as the
    // original of a resend.
    m_answered.remove(path);
    m_lastAnswers.remove(path);
}

QList<LoopbackHttpServer::Request> LoopbackHttpServer::requestsFor(const QByteArray &path) const
{
    QList<Request> found;
    for (const Request &request : m_requests) {
        if (request.path == path)
            found.append(request);
    }
    return found;
}

void LoopbackHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { pump(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Must look into m_transfers before the take below, or every connection would seem to
            // have ended in order.
            connectionEnds(socket, m_transfers.contains(socket));
            m_buffers.remove(socket);
            delete m_transfers.take(socket);
            socket->deleteLater();
        });
    }
}

void LoopbackHttpServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();

    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    Request request;
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(),
                                   lines.at(i).mid(colon + 1).trimmed());
    }
    const int length = request.headers.value("content-length").toInt();
    // The 4 is the blank line's "\r\n\r\n": with headerEnd 120 and a length of 5 the request is
    // complete at 129 bytes. Without a Content-Length the length is 0 and the headers alone
    // complete it.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.clear();
    m_requests.append(request);

    const auto routed = m_responses.constFind(request.path);
    // A path with an empty list is treated like one without a list and gets the fixed status.
    if (routed != m_responses.constEnd() && !routed->isEmpty()) {
        const auto last = m_lastAnswers.constFind(request.path);
        const bool resent = m_resendsAlike && last != m_lastAnswers.constEnd() && last->broken
                            && last->request.method == request.method && last->request.headers == request.headers
                            && last->request.body == request.body;
        // With three responses the indexes run 0, 1, 2 and then stay at 2, since m_answered is 3
        // by then. A resend takes the old index and leaves the count alone, so the next new
        // request still gets its own response.
        const int index = resent ? last->index : qMin(m_answered.value(request.path), int(routed->size()) - 1);
        if (!resent)
            m_answered[request.path] = index + 1;
        // Stored before answer runs, because a cut reached in the first pump calls connectionEnds,
        // which searches for this socket here.
        m_lastAnswers.insert(request.path, LastAnswer{request, index, socket, false});
        answer(socket, request, routed->at(index));
    } else if (m_status > 0) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(m_status) + " Test\r\n"
                          "Content-Length: 0\r\nConnection: close\r\n";
        if (!m_location.isEmpty())
            head += "Location: " + m_location + "\r\n";
        head += "\r\n";
        socket->write(head);
        socket->disconnectFromHost();
    }
    emit requestReceived();
}

void LoopbackHttpServer::answer(QTcpSocket *socket, const Request &request, const Response &response)
{
    auto *transfer = new Transfer;
    qint64 size = response.body.size();
    if (!response.bodyFile.isEmpty()) {
        transfer->file = std::make_unique<QFile>(response.bodyFile);
        // A file that cannot be opened counts as an empty body.
        size = transfer->file->open(QIODevice::ReadOnly) ? transfer->file->size() : 0;
    } else {
        transfer->body = response.body;
    }
    const bool repeating = !response.repeat.isEmpty();
    if (repeating) {
        transfer->pattern = int(response.repeat.size());
        // One pattern more than a chunk lets pump take a full chunk from any phase: with a pattern
        // of 10 the highest phase is 9, and 9 + 262144 still fits.
        while (transfer->repeated.size() < pumpChunk + transfer->pattern)
            transfer->repeated += response.repeat;
        size = response.repeatBytes >= 0 ? size + response.repeatBytes : std::numeric_limits<qint64>::max();
    }

    int status = response.status;
    qint64 from = 0;
    const QByteArray range = request.headers.value("range");
    // Only the open form "bytes=N-" is honoured; a range with an end is ignored and gets the whole
    // body.
    const bool ranged = status == 200 && response.honourRange && !repeating && range.startsWith("bytes=")
                        && range.endsWith('-');
    if (ranged) {
        // For "bytes=500-", 10 characters long, this takes 3 characters from offset 6: "500". A
        // body of 1000 then gives 206, while a start of 1000 or more gives 416.
        from = response.rangeFrom >= 0 ? response.rangeFrom : range.mid(6, range.size() - 7).toLongLong();
        status = from < size ? 206 : 416;
    }

    if (!response.pieces.isEmpty()) {
        transfer->body.clear();
        for (const QByteArray &piece : response.pieces)
            transfer->body += piece;
        size = transfer->body.size();
    }

    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Test\r\nConnection: close\r\n";
    const bool withBody = (status >= 200 && status <= 299 && status != 204) || response.bodyWithError;
    if (!withBody) {
        from = size = 0;
    }
    if (status == 206) {
        // For 1000 bytes from 500 this reads "bytes 500-999/1000", with a Content-Length of 500.
        // claimedTotal changes only the number after the slash.
        head += "Content-Range: bytes " + QByteArray::number(from) + '-' + QByteArray::number(size - 1) + '/'
                + (response.unknownTotal ? QByteArray("*")
                                         : QByteArray::number(response.claimedTotal >= 0 ? response.claimedTotal : size))
                + "\r\n";
    } else if (status == 416) {
        head += "Content-Range: bytes */" + QByteArray::number(size) + "\r\n";
    }
    if (!response.noLength && !(repeating && response.repeatBytes < 0))
        head += "Content-Length: " + QByteArray::number(size - from) + "\r\n";
    // These are added to the lines above and replace none of them.
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    head += "\r\n";

    if (!response.pieces.isEmpty() && withBody) {
        transfer->pieces = response.pieces;
        transfer->piecesOnRelease = response.piecesOnRelease;
        delete m_transfers.take(socket);
        m_transfers.insert(socket, transfer);
        socket->write(head);
        writePiece(socket);
        return;
    }

    transfer->position = from;
    transfer->end = size;
    transfer->cutAfter = response.cutAfter;
    transfer->stallAfter = response.stallAfter;
    if (transfer->file)
        transfer->file->seek(from);
    delete m_transfers.take(socket);
    m_transfers.insert(socket, transfer);
    socket->write(head);
    pump(socket);
}

void LoopbackHttpServer::writePiece(QTcpSocket *socket)
{
    Transfer *transfer = m_transfers.value(socket);
    if (!transfer || transfer->pieces.isEmpty())
        return;
    socket->write(transfer->pieces.takeFirst());
    socket->flush();
    if (transfer->pieces.isEmpty()) {
        delete m_transfers.take(socket);
        socket->disconnectFromHost();
    }
}

int LoopbackHttpServer::releasePiece()
{
    int released = 0;
    // Works on a copy of the keys, since writePiece removes the entry of a response that gives up
    // its last piece.
    const QList<QTcpSocket *> sockets = m_transfers.keys();
    for (QTcpSocket *socket : sockets) {
        Transfer *transfer = m_transfers.value(socket);
        if (transfer && transfer->piecesOnRelease && !transfer->pieces.isEmpty()) {
            writePiece(socket);
            ++released;
        }
    }
    return released;
}

int LoopbackHttpServer::heldResponses() const
{
    int held = 0;
    for (const Transfer *transfer : m_transfers)
        held += transfer->piecesOnRelease && !transfer->pieces.isEmpty() ? 1 : 0;
    return held;
}

void LoopbackHttpServer::pump(QTcpSocket *socket)
{
    Transfer *transfer = m_transfers.value(socket);
    // bytesWritten still arrives while the last queued bytes drain, after the Transfer has gone.
    if (!transfer)
        return;
    if (!transfer->pieces.isEmpty()) {
        // Pieces go one at a time: the next once the last has left, unless the test holds it.
        if (!transfer->piecesOnRelease && socket->bytesToWrite() == 0)
            writePiece(socket);
        // position and end stay 0 for pieces, so the check at the bottom would take the response
        // for finished.
        return;
    }
    while (socket->bytesToWrite() < pumpChunk) {
        // With cutAfter 300000 and a longer body, the first round writes 262144 bytes and a later
        // one the remaining 37856.
        qint64 room = qMin(pumpChunk, transfer->end - transfer->position);
        if (transfer->cutAfter >= 0)
            room = qMin(room, transfer->cutAfter - transfer->sent);
        if (transfer->stallAfter >= 0)
            room = qMin(room, transfer->stallAfter - transfer->sent);
        if (room <= 0)
            break;
        QByteArray piece;
        if (transfer->file) {
            piece = transfer->file->read(room);
            if (piece.isEmpty())
                break;
        } else if (transfer->position < transfer->body.size() || transfer->pattern == 0) {
            // mid stops at the end of body, so a repeated part begins in the next round at phase
            // 0.
            piece = transfer->body.mid(transfer->position, room);
        } else {
            // With a body of 5 bytes and a pattern of 3, position 12 gives (12 - 5) % 3 = 1, the
            // pattern's second byte.
            const qint64 phase = (transfer->position - transfer->body.size()) % transfer->pattern;
            piece = transfer->repeated.mid(phase, room);
        }
        socket->write(piece);
        transfer->position += piece.size();
        transfer->sent += piece.size();
    }
    const bool cut = transfer->cutAfter >= 0 && transfer->sent >= transfer->cutAfter;
    const bool stalled = transfer->stallAfter >= 0 && transfer->sent >= transfer->stallAfter;
    // The Transfer stays in m_transfers so that cutStalled can find it, even if the whole body has
    // gone out. When both limits are reached, the cut wins.
    if (stalled && !cut)
        return;
    if (cut || transfer->position >= transfer->end) {
        delete m_transfers.take(socket);
        if (cut) {
            // The Transfer is already taken out, so the disconnected handler would report an
            // unbroken end; the break has to be recorded before abort.
            connectionEnds(socket, true);
            socket->abort();
        } else {
            // Closes only after the queued bytes are written.
            socket->disconnectFromHost();
        }
    }
}

void LoopbackHttpServer::cutStalled()
{
    const QList<QTcpSocket *> sockets = m_transfers.keys();
    for (QTcpSocket *socket : sockets) {
        Transfer *transfer = m_transfers.value(socket);
        // A response that has not yet reached its stall point is left running.
        if (transfer->stallAfter >= 0 && transfer->sent >= transfer->stallAfter) {
            delete m_transfers.take(socket);
            connectionEnds(socket, true);
            socket->disconnectFromHost();
        }
    }
}

void LoopbackHttpServer::connectionEnds(QTcpSocket *socket, bool broken)
{
    for (LastAnswer &last : m_lastAnswers) {
        if (last.socket == socket) {
            last.broken = last.broken || broken;
            // Forgetting the socket makes the later call from the disconnected handler change
            // nothing, and keeps a new socket at the same address from matching.
            last.socket = nullptr;
        }
    }
}

bool makeTestCertificate(const QString &directory, QSslCertificate *certificate, QSslKey *key)
{
    const QString certPath = directory + QStringLiteral("/cert.pem");
    const QString keyPath = directory + QStringLiteral("/key.pem");
    QProcess openssl;
    // -nodes leaves the key without a passphrase, so QSslKey can read it as it is. The
    // subjectAltName is there because clients check an IP address against it.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath});
    // waitForFinished also returns false when the tool could not be started.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return false;
    QFile certFile(certPath);
    QFile keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return false;
    *certificate = QSslCertificate(&certFile, QSsl::Pem);
    *key = QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem);
    return !certificate->isNull() && !key->isNull();
}
