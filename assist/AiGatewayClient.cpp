/*
 * Posts JSON to the gateway and turns its replies into signals. requestAnswer reads a stream of
 * events while it arrives, whereas requestBriefing goes through postJson, which waits for the
 * whole body. Both report through the same briefingReady and briefingError signals, which carry no
 * request id, so a receiver cannot tell from them which request has ended. Both take their request
 * from newRequest, which also sets the proxy.
 */
#include "AiGatewayClient.h"

#include "EventStreamSplitter.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSettings>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace {

const char *const failedText = "Die KI-Anfrage ist fehlgeschlagen.";

QString unreachable(const QString &detail)
{
    return QStringLiteral("KI-Dienst nicht erreichbar (%1). L\u00e4uft das Gateway?").arg(detail);
}

// The gateway's own error text if it sent one as a string, otherwise the general failure text.
QString errorText(const QJsonObject &object)
{
    const QJsonValue error = object.value(QLatin1String("error"));
    return error.isString() ? error.toString() : QString::fromUtf8(failedText);
}

bool isLoopback(const QUrl &url)
{
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Gives 0 when no HTTP response has arrived, which isSuccess rejects.
int httpStatus(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

// State of one streamed question, shared by its readyRead and finished handlers. Once answered is
// set, neither of them emits a further result.
struct Question
{
    EventStreamSplitter splitter;
    bool answered = false;
};

} // namespace

AiGatewayClient::AiGatewayClient(QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
}

QString AiGatewayClient::gatewayUrl()
{
    return QSettings().value(QStringLiteral("AI/gatewayUrl"), QStringLiteral("http://127.0.0.1:8770")).toString();
}

// The proxy belongs to the network manager and not to the request, so it is set again for each
// request; the address may have changed in the settings since the last one.
QNetworkRequest AiGatewayClient::newRequest(const QString &path)
{
    const QUrl url(gatewayUrl() + path);
    // A gateway on this machine is never reached through a proxy the user set for the web.
    m_network->setProxy(isLoopback(url) ? QNetworkProxy(QNetworkProxy::NoProxy)
                                         : QNetworkProxy(QNetworkProxy::DefaultProxy));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Redirects are not followed. A 302 therefore finishes without a network error, and the status
    // has to be checked separately.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Zero switches the transfer timeout off, so a slow answer is not cut short.
    request.setTransferTimeout(0);
    return request;
}

void AiGatewayClient::requestAnswer(const QJsonObject &context, const QString &question)
{
    QNetworkRequest request = newRequest(QStringLiteral("/ai/ask"));
    request.setRawHeader("Accept", "text/event-stream");
    const QJsonObject body{{QStringLiteral("context"), context}, {QStringLiteral("question"), question}};
    QNetworkReply *reply = m_network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    auto state = std::make_shared<Question>();

    connect(reply, &QNetworkReply::readyRead, this, [this, reply, state]() {
        // An error page or a redirect is no answer, whatever its body says.
        if (state->answered || !isSuccess(httpStatus(reply)))
            return;
        // A slot connected to the signals below may delete this client; the loop checks the guard
        // before it goes on.
        const QPointer<AiGatewayClient> self(this);
        if (!state->splitter.append(reply->readAll())) {
            // Set before abort(), which emits finished at once: that handler would otherwise
            // report a second error.
            state->answered = true;
            reply->abort();
            emit briefingError(QString::fromUtf8(failedText));
            return;
        }
        // One read can complete several events or none; an incomplete rest waits in the splitter
        // for the next readyRead.
        QByteArray event;
        while (self && !state->answered && state->splitter.takeEvent(&event)) {
            // Events that do not begin with a data field are skipped. From data: {"type":"done"}
            // the first five characters are cut off and the rest is parsed; unreadable JSON yields
            // an empty type and is ignored.
            if (!event.startsWith("data:"))
                continue;
            const QJsonObject object = QJsonDocument::fromJson(event.mid(5).trimmed()).object();
            const QString type = object.value(QLatin1String("type")).toString();
            if (type == QLatin1String("progress")) {
                emit progress(object.value(QLatin1String("message")).toString());
            } else if (type == QLatin1String("done")) {
                // Marked before emitting, so that nothing after "done" is evaluated and the
                // finished handler stays silent.
                state->answered = true;
                if (object.value(QLatin1String("status")).toString() == QLatin1String("ok"))
                    emit briefingReady(object.value(QLatin1String("answer")).toObject());
                else
                    emit briefingError(errorText(object));
            }
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, state]() {
        reply->deleteLater();
        if (state->answered)
            return;
        state->answered = true;
        // Without a "done" the question has no answer: the panel must not stay busy.
        const int status = httpStatus(reply);
        // Network errors come first, as the status may be missing then. A redirect is reported by
        // its number, such as "HTTP 302", and a complete stream without "done" gets the general
        // text.
        if (reply->error() != QNetworkReply::NoError)
            emit briefingError(unreachable(reply->errorString()));
        else if (!isSuccess(status))
            emit briefingError(unreachable(QStringLiteral("HTTP %1").arg(status)));
        else
            emit briefingError(QString::fromUtf8(failedText));
    });
}

void AiGatewayClient::requestBriefing(const QJsonObject &context, const QJsonArray &evidence)
{
    postJson(QStringLiteral("/ai/briefing"),
             QJsonObject{{QStringLiteral("context"), context}, {QStringLiteral("evidence"), evidence}},
             QStringLiteral("briefing"));
}

// Sends the body and expects one JSON object with status "ok" and the result under resultKey. A
// missing result still counts as success and is emitted as an empty object.
void AiGatewayClient::postJson(const QString &path, const QJsonObject &body, const QString &resultKey)
{
    const QNetworkRequest request = newRequest(path);
    const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
    std::fprintf(stderr, ">>> AiGatewayClient: POST %s (%lld B)\n", request.url().toString().toUtf8().constData(),
                 static_cast<long long>(bytes.size()));
    std::fflush(stderr);
    QNetworkReply *reply = m_network->post(request, bytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply, resultKey]() {
        reply->deleteLater();
        const int status = httpStatus(reply);
        const QByteArray answer = reply->readAll();
        // Qt also reports HTTP statuses from 400 up as errors, so these end here and the body is
        // not evaluated.
        if (reply->error() != QNetworkReply::NoError) {
            std::fprintf(stderr, ">>> AiGatewayClient: transport error %d: %s\n", int(reply->error()),
                         reply->errorString().toUtf8().constData());
            std::fflush(stderr);
            emit briefingError(unreachable(reply->errorString()));
            return;
        }
        // A body that is not a JSON object becomes an empty one, fails the status check and ends
        // as the general error.
        const QJsonObject object = QJsonDocument::fromJson(answer).object();
        if (isSuccess(status) && object.value(QLatin1String("status")).toString() == QLatin1String("ok"))
            emit briefingReady(object.value(resultKey).toObject());
        else
            emit briefingError(errorText(object));
    });
}
