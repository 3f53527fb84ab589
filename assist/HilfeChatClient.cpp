/*
 * Talks over HTTP to a help server on the loop-back address: a status check, questions with a
 * streamed answer, and ratings. The state of the check is shared by all clients; setLocalPort()
 * resets it and starts a new check, whose result isActive() reports. ask() feeds the arriving
 * bytes to an EventStreamSplitter and turns its events into signals that carry the caller's token,
 * until a "done" event or the end of the reply settles the question. A rating reports nothing
 * back; its failure is just logged.
 */
#include "HilfeChatClient.h"

#include "EventStreamSplitter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cstdio>
#include <memory>

namespace {

// Counts port changes. A status reply remembers the value it started with and is ignored if the
// count has moved on, so a late answer from an old port cannot set the state.
int s_generation = 0;
quint16 s_localPort = 0;
std::function<void()> s_onActive;
bool s_pending = false;
bool s_active = false;
// True once the server has answered without an error, even if it said it is not active; no further
// check is then sent until the port changes.
bool s_checked = false;
qint64 s_lastTry = -1; // clock reading of the last check; -1: none since the port changed

// The default clock starts near 0 with its first reading, so 0 is a valid time and cannot stand
// for "no try yet".
std::function<qint64()> &statusClock()
{
    static std::function<qint64()> now = []() {
        static QElapsedTimer started;
        if (!started.isValid())
            started.start();
        return started.elapsed();
    };
    return now;
}

// The forward listens on the loop-back address: never through a proxy, whatever the
// application's proxy settings say (the browser switches them to the system's).
QNetworkAccessManager *newManager(QObject *parent)
{
    auto *manager = new QNetworkAccessManager(parent);
    manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    return manager;
}

// Status checks belong to no single client, so their manager is a child of the application. The
// guarded pointer turns null when it is destroyed, and the next call makes a new one.
QNetworkAccessManager *statusManager()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = newManager(QCoreApplication::instance());
    return manager;
}

// Bytes that are not a JSON object give an empty object, so callers read defaults (false, empty
// string) instead of testing for a parse error.
QJsonObject jsonObject(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void printLine(const char *format, const QByteArray &first, const QByteArray &second = QByteArray())
{
    std::fprintf(stderr, format, first.constData(), second.constData());
    std::fflush(stderr);
}

// What one question's handlers share.
struct ChatQuestion
{
    EventStreamSplitter splitter;
    // Set before the final signal, so the finished handler does not report a second result.
    bool answered = false;
};

} // namespace

HilfeChatClient::HilfeChatClient(QObject *parent)
    : QObject(parent)
    , m_network(newManager(this))
{
}

HilfeChatClient::~HilfeChatClient() = default;

quint16 HilfeChatClient::localPort()
{
    return s_localPort;
}

bool HilfeChatClient::isActive()
{
    return s_active;
}

void HilfeChatClient::setLocalPort(quint16 port)
{
    if (port == s_localPort)
        return;
    s_localPort = port;
    ++s_generation;
    s_checked = false;
    s_active = false;
    s_pending = false;
    s_lastTry = -1;
    s_onActive = nullptr;
    checkStatus({});
}

QString HilfeChatClient::baseUrl()
{
    return s_localPort == 0 ? QString() : QStringLiteral("http://127.0.0.1:%1").arg(s_localPort);
}

// Language "en_US" becomes "en" and an empty one "de"; page 12 with anchor "abc" then gives the
// path "/hilfe/seite/en/12.html#abc".
QUrl HilfeChatClient::pageUrl(const QString &language, int page, const QString &anchor)
{
    QString segment = language.trimmed().toLower();
    if (segment.size() > 2)
        segment.truncate(2);
    if (segment.isEmpty())
        segment = QStringLiteral("de");
    QUrl url(baseUrl() + QStringLiteral("/hilfe/seite/%1/%2.html").arg(segment).arg(page));
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    return url;
}

void HilfeChatClient::setClock(std::function<qint64()> milliseconds)
{
    statusClock() = std::move(milliseconds);
}

// The callback runs only if a check finds the server active. A call during a check replaces the
// waiting callback; a call after a successful check, or within retryPauseMs of the last try, drops
// its own.
void HilfeChatClient::checkStatus(std::function<void()> callback)
{
    if (s_checked)
        return;
    if (s_pending) {
        s_onActive = std::move(callback);
        return;
    }
    if (s_lastTry >= 0 && statusClock()() - s_lastTry < retryPauseMs)
        return;
    const QString base = baseUrl();
    if (base.isEmpty())
        return;
    s_lastTry = statusClock()();
    s_pending = true;
    s_onActive = std::move(callback);

    QNetworkRequest request(QUrl(base + QStringLiteral("/hilfe/status")));
    request.setTransferTimeout(statusTimeoutMs);
    QNetworkReply *reply = statusManager()->get(request);
    const int generation = s_generation;
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, generation]() {
        reply->deleteLater();
        if (generation != s_generation)
            return;
        s_pending = false;
        const bool failed = reply->error() != QNetworkReply::NoError;
        s_checked = !failed;
        QString detail;
        if (failed) {
            s_active = false;
            detail = reply->errorString();
        } else {
            s_active = jsonObject(reply->readAll()).value(QLatin1String("aktiv")).toBool(false);
            detail = QStringLiteral("erreichbar");
        }
        printLine(">>> HilfeChat: status %s (%s)\n", s_active ? "aktiv" : "aus", detail.toUtf8());
        // Moved out before the call, because the callback may itself call setLocalPort() or
        // checkStatus(), which assign s_onActive while it runs.
        const std::function<void()> callback = std::move(s_onActive);
        s_onActive = nullptr;
        if (s_active && callback)
            callback();
    });
}

void HilfeChatClient::ask(const QJsonObject &kontext, const QJsonArray &verlauf, const QString &frage, int token)
{
    const QJsonObject body{{QStringLiteral("frage"), frage},
                           {QStringLiteral("kontext"), kontext},
                           {QStringLiteral("verlauf"), verlauf}};
    QNetworkRequest request(QUrl(baseUrl() + QStringLiteral("/hilfe/frage")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Accept", "text/event-stream");
    // The timeout limits silence, not total time: arriving data restarts it, so progress events
    // keep a long answer alive.
    request.setTransferTimeout(questionTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_network->post(request, compactJson(body));
    m_currentReply = reply;
    auto question = std::make_shared<ChatQuestion>();

    connect(reply, &QNetworkReply::readyRead, this, [this, reply, question, token]() {
        // Other content types stay unread in the reply, so that the finished handler can read a
        // JSON error body whole.
        if (question->answered || !reply->rawHeader("Content-Type").startsWith("text/event-stream"))
            return;
        const QPointer<HilfeChatClient> self(this);
        const QPointer<QNetworkReply> guard(reply);
        if (!question->splitter.append(reply->readAll())) {
            question->answered = true;
            reply->setProperty("teskAbort", true);
            reply->abort();
            emit answerError(token, QStringLiteral("Die Antwort des Hilfe-Chats ist zu groß."));
            return;
        }
        QByteArray event;
        // A slot connected to these signals may delete the client or the reply, so both are tested
        // before each further event.
        while (self && guard && !question->answered && question->splitter.takeEvent(&event)) {
            if (!event.startsWith("data:"))
                continue;
            const QJsonObject object = jsonObject(event.mid(5).trimmed());
            const QString type = object.value(QLatin1String("type")).toString();
            if (type == QLatin1String("progress")) {
                emit progress(token, object.value(QLatin1String("message")).toString());
            } else if (type == QLatin1String("done")) {
                question->answered = true;
                if (object.value(QLatin1String("status")).toString() == QLatin1String("ok"))
                    emit answerReady(token, object);
                else
                    emit answerError(token, object.value(QLatin1String("error")).toString());
            }
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, question, token]() {
        reply->deleteLater();
        // A timeout and a call of abort() both end the reply as cancelled. The property tells them
        // apart: a timeout still yields answerError, a deliberate abort does not.
        if (question->answered || reply->property("teskAbort").toBool())
            return;
        const QJsonObject body = jsonObject(reply->readAll());
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        std::fprintf(stderr, ">>> HilfeChat: frage ohne Antwort, HTTP %d, %s\n", status,
                     reply->errorString().toUtf8().constData());
        std::fflush(stderr);
        emit answerError(token, body.value(QLatin1String("error")).toString());
    });
}

void HilfeChatClient::rate(const QString &answerId, bool thumbsUp, const QString &comment)
{
    const QJsonObject body{{QStringLiteral("antwort_id"), answerId},
                           {QStringLiteral("daumen"), thumbsUp ? QStringLiteral("hoch") : QStringLiteral("runter")},
                           {QStringLiteral("kommentar"), comment}};
    QNetworkRequest request(QUrl(baseUrl() + QStringLiteral("/hilfe/bewertung")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(ratingTimeoutMs);
    QNetworkReply *reply = m_network->post(request, compactJson(body));
    connect(reply, &QNetworkReply::finished, reply, [reply]() {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError)
            printLine(">>> HilfeChat: bewertung gescheitert: %s\n", reply->errorString().toUtf8());
    });
}

void HilfeChatClient::abort()
{
    if (!m_currentReply)
        return;
    // Set first, because abort() can emit finished before it returns and the handler reads the
    // property. This reaches the reply of the latest ask().
    m_currentReply->setProperty("teskAbort", true);
    m_currentReply->abort();
}
