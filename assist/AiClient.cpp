/*
 * Sends tool calls over the shared background channel and picks this client's answers out of all
 * the answers that arrive there. callTool notes the request id in m_pending and dispatches;
 * onResponse unwraps the reply, settles which id it belongs to and emits answerReady if that id
 * was still pending. The first match removes the id, so a repeated answer is dropped.
 */
#include "AiClient.h"

#include "BackgroundClient.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <cstdio>

AiClient::AiClient(QObject *parent)
    : QObject(parent)
{
    connect(BackgroundClient::instance(), &BackgroundClient::responseReceived, this, &AiClient::onResponse);
}

void AiClient::callTool(const QString &tool, const QString &objectType, const QString &objectKey,
                        const QString &firma, const QString &db, const QString &requestId)
{
    QJsonObject params{{QStringLiteral("request_id"), requestId},
                       {QStringLiteral("tool"), tool},
                       {QStringLiteral("tool_version"), 1},
                       {QStringLiteral("firma"), firma},
                       {QStringLiteral("db"), db}};
    // Type and key are left out when empty, so the receiver sees a missing member and not an empty
    // string.
    if (!objectType.isEmpty())
        params.insert(QStringLiteral("object_type"), objectType);
    if (!objectKey.isEmpty())
        params.insert(QStringLiteral("object_key"), objectKey);
    // Noted before the request goes out: an answer delivered while request() is still running is
    // recognised too.
    m_pending.insert(requestId);
    std::fprintf(stderr, ">>> AiClient: dispatch tool='%s' key='%s' id='%s'\n", tool.toUtf8().constData(),
                 objectKey.toUtf8().constData(), requestId.toUtf8().constData());
    std::fflush(stderr);
    BackgroundClient::instance()->request(QStringLiteral("ai.dispatch"), params, requestId);
}

// For x {"a":"}"} y the scan starts at index 2, skips the brace at index 8 because it lies inside
// a string, and closes at index 10, so nine characters are parsed.
QJsonObject AiClient::embeddedObject(const QString &text)
{
    const qsizetype start = text.indexOf(QLatin1Char('{'));
    if (start < 0)
        return QJsonObject();
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string.
            if (escaped)
                escaped = false;
            else if (c == QLatin1Char('\\'))
                escaped = true;
            else if (c == QLatin1Char('"'))
                inString = false;
            continue;
        }
        if (c == QLatin1Char('"')) {
            inString = true;
        } else if (c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char('}') && --depth == 0) {
            // The first balanced block decides: if it does not parse, no later one is tried.
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(text.mid(start, i - start + 1).toUtf8(), &error);
            if (error.error != QJsonParseError::NoError || !document.isObject())
                return QJsonObject();
            return document.object();
        }
    }
    // The text ended before the opening brace was closed.
    return QJsonObject();
}

void AiClient::onResponse(QString requestId, bool success, QJsonObject data)
{
    // A failed answer carries the reply text as its error and ends as a failure card anyway.
    Q_UNUSED(success);
    QJsonObject envelope = data;
    const QJsonValue inner = envelope.value(QLatin1String("data"));
    // An answer with a schema member is already the envelope. Otherwise a string in "data" may
    // hold it, and if nothing can be unpacked the outer object is passed on.
    if (!envelope.contains(QLatin1String("schema")) && inner.isString()) {
        const QJsonObject unpacked = embeddedObject(inner.toString());
        if (!unpacked.isEmpty())
            envelope = unpacked;
    }
    // The id inside the envelope takes precedence over the channel's own id.
    QString id = envelope.value(QLatin1String("request_id")).toString();
    if (id.isEmpty())
        id = requestId;
    if (!m_pending.remove(id))
        return;
    emit answerReady(id, envelope);
}
