/*
 * Sends background requests to the server program through the bound ScreenHandler and hands the
 * replies to listeners as signals. request notes the id in m_pendingRequests and emits
 * sendRequest, which a queued connection carries to the handler; handleResponse later parses the
 * reply, matches it to a pending id and emits responseReceived, plus a signal for the known types.
 * Polling repeats a request by timer, from data kept under its id. setScreenHandler, request and
 * handleResponse may be called from other threads and pass themselves on to this object's thread,
 * where the bookkeeping lives. A handler has to be bound before a request can leave.
 */
#include "BackgroundClient.h"
#include "GuiThreadSingleton.h"

#include "DashboardClock.h"
#include "DashboardLogging.h"
#include "ScreenHandler.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <QXmlStreamWriter>

#include <cstdio>

namespace {

// Carries the poll's id on its timer, from startPolling to onPollTimer.
const char *const requestIdProperty = "requestId";

QByteArray local(const QString &text)
{
    return text.toLocal8Bit();
}

} // namespace

BackgroundClient *BackgroundClient::instance()
{
    // Queued calls must reach it on the GUI thread, whichever thread asked first.
    return GuiThreadSingleton::instance<BackgroundClient>([] { return new BackgroundClient; });
}

BackgroundClient::BackgroundClient(QObject *parent)
    : QObject(parent)
{
}

BackgroundClient::~BackgroundClient()
{
    stopAllPolling();
}

// Off the owning thread this queues the binding and returns, so the new handler is not yet bound
// when the call comes back. On the owning thread it binds at once.
void BackgroundClient::setScreenHandler(ScreenHandler *handler)
{
    if (QThread::currentThread() != thread()) {
        // Sessions call this for every envelope; only a change of program needs the GUI
        // thread. A handler's destruction forgets it (forgetRequested), so a new handler
        // made at the same address is bound again.
        if (handler && m_requested.exchange(static_cast<QObject *>(handler)) == handler)
            return;
        // The direct connection runs forgetRequested in whatever thread destroys the handler,
        // which is why m_requested is atomic. The unique flag keeps repeated calls for one handler
        // from piling up connections.
        if (handler)
            connect(handler, &QObject::destroyed, this, &BackgroundClient::forgetRequested,
                    Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
        else
            m_requested.store(nullptr);
        // The handler may be gone by the time this runs: then nothing changes, unless the
        // caller meant to unbind.
        const QPointer<ScreenHandler> guarded(handler);
        const bool unbind = handler == nullptr;
        QMetaObject::invokeMethod(
            this,
            [this, guarded, unbind]() {
                if (guarded)
                    bind(guarded.data());
                else if (unbind)
                    bind(nullptr);
            },
            Qt::QueuedConnection);
        return;
    }
    // A binding made here (the AI panel's) makes the sessions' next envelope bind again. The
    // sessions' own queued bindings leave m_requested alone: it names the latest of them.
    m_requested.store(static_cast<QObject *>(handler));
    bind(handler);
}

ScreenHandler *BackgroundClient::screenHandler() const
{
    return m_screenHandler.data();
}

// Clears the entry if it still names the dying handler. When another handler has been requested in
// the meantime, the exchange fails and the newer entry stays.
void BackgroundClient::forgetRequested(QObject *handler)
{
    QObject *expected = handler;
    m_requested.compare_exchange_strong(expected, nullptr);
}

void BackgroundClient::bind(ScreenHandler *handler)
{
    // Connecting the same handler a second time would send each request twice.
    if (m_screenHandler && m_screenHandler.data() == handler)
        return;
    // Cuts the old handler off, so requests go to one program. A handler already destroyed has
    // lost its connection by itself.
    if (m_screenHandler)
        disconnect(m_sendConnection);
    m_sendConnection = {};
    if (!handler) {
        m_screenHandler.clear();
        return;
    }
    m_screenHandler = handler;
    // Queued, to the handler's reply signal: a request leaves in a later turn of the event
    // loop, on the same road as every other reply of that program.
    m_sendConnection =
        connect(this, &BackgroundClient::sendRequest, handler, &ScreenHandler::fglFormResponse, Qt::QueuedConnection);
    fprintf(stderr, "DEBUG BackgroundClient::setScreenHandler - Connected to ScreenHandler %p\n",
            static_cast<void *>(handler));
    qCDebug(lcDashboard) << "BackgroundClient: Connected to ScreenHandler";
}

// Builds one empty XML element. The parameters travel as compact JSON inside an attribute, whose
// quotes the writer escapes, and the trim removes the line break that ends the document.
QString BackgroundClient::requestElement(const QString &type, const QString &requestId, const QJsonObject &params)
{
    QString line;
    QXmlStreamWriter xml(&line);
    xml.writeEmptyElement(QStringLiteral("BACKGROUNDREQUEST"));
    xml.writeAttribute(QStringLiteral("TYPE"), type);
    xml.writeAttribute(QStringLiteral("ID"), requestId);
    xml.writeAttribute(QStringLiteral("PARAMS"), QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact)));
    xml.writeEndDocument();
    return line.trimmed();
}

void BackgroundClient::request(const QString &type, const QJsonObject &params, const QString &requestId)
{
    // Copies the arguments into a queued call, so the pending requests and the handler are touched
    // on one thread.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, type, params, requestId]() { request(type, params, requestId); }, Qt::QueuedConnection);
        return;
    }
    fprintf(stderr, "DEBUG BackgroundClient::request type='%s' requestId='%s' screenHandler=%p\n",
            local(type).constData(), local(requestId).constData(), static_cast<void *>(m_screenHandler.data()));
    // With no handler the request is not kept for later: the caller gets errorOccurred with the id
    // it passed, which may be empty.
    if (!m_screenHandler) {
        fprintf(stderr, "DEBUG BackgroundClient::request - NO SCREENHANDLER!\n");
        qCDebug(lcDashboard) << "BackgroundClient: No ScreenHandler set, cannot send request";
        emit errorOccurred(requestId, QStringLiteral("Not connected to server"));
        return;
    }
    // Without an id, one is made from the type, an underscore and the current time in
    // milliseconds, so a type "weather" gives "weather_" and a number.
    const QString id = requestId.isEmpty()
                           ? type + QLatin1Char('_') + QString::number(DashboardClock::now().toMSecsSinceEpoch())
                           : requestId;
    // Noted before sending, so the reply finds it. Sending again under the same id replaces the
    // entry, so a poll whose replies fail to come does not let the table grow.
    m_pendingRequests.insert(id, type);
    const QString xml = requestElement(type, id, params);
    qCDebug(lcDashboard, "DEBUG BackgroundClient::request - sending XML: %s", local(xml).constData());
    fprintf(stderr, "DEBUG BackgroundClient::request - m_screenHandler=%p\n",
            static_cast<void *>(m_screenHandler.data()));
    qCDebug(lcDashboard) << "BackgroundClient: Sending request -" << type << "id:" << id;
    emit sendRequest(xml);
    fprintf(stderr, "DEBUG BackgroundClient::request - emit sendRequest DONE (signal emitted)\n");
}

// Uses a fixed id, so repeated dashboard requests share one pending entry. An empty mandant is
// left out of the parameters altogether.
void BackgroundClient::requestDashboard(const QString &mandant)
{
    QJsonObject params;
    if (!mandant.isEmpty())
        params.insert(QStringLiteral("mandant"), mandant);
    request(QStringLiteral("dashboard"), params, QStringLiteral("dashboard"));
}

void BackgroundClient::requestWeather(const QString &location)
{
    QJsonObject params;
    if (!location.isEmpty())
        params.insert(QStringLiteral("location"), location);
    request(QStringLiteral("weather"), params, QStringLiteral("weather"));
}

void BackgroundClient::requestKpi(const QString &kpiName, const QJsonObject &params)
{
    QJsonObject all = params;
    // Inserted last, so it replaces a "kpi" value the caller may have put in the parameters.
    all.insert(QStringLiteral("kpi"), kpiName);
    request(QStringLiteral("kpi"), all, QStringLiteral("kpi_") + kpiName);
}

// Parses a reply and announces it. Success is the status "ok" in upper or lower case; anything
// else counts as a failure.
void BackgroundClient::handleResponse(QString type, QString status, QString data)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, type, status, data]() { handleResponse(type, status, data); }, Qt::QueuedConnection);
        return;
    }
    qCDebug(lcDashboard, "DEBUG BackgroundClient::handleResponse type='%s' status='%s' data='%s'",
            local(type).constData(), local(status).constData(), local(data.left(200)).constData());
    qCDebug(lcDashboard) << "BackgroundClient: Received response - type:" << type << "status:" << status;

    const bool success = status.toLower() == QLatin1String("ok");
    QJsonObject result;
    if (!data.isEmpty()) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(data.toUtf8(), &error);
        // Only a JSON object is taken over as it is. Plain text, and valid JSON such as the array
        // [1,2], is passed on as text under "data".
        if (error.error == QJsonParseError::NoError && document.isObject())
            result = document.object();
        else
            result.insert(QStringLiteral("data"), data);
    }
    // On failure the whole raw text becomes "error", replacing a value of that name in a parsed
    // object.
    if (!success)
        result.insert(QStringLiteral("error"), data);

    const QString requestId = resolveRequestId(type, result);
    fprintf(stderr,
            "DEBUG BackgroundClient::handleResponse - emitting responseReceived requestId='%s' success=%d "
            "jsonKeys=%d\n",
            local(requestId).constData(), success ? 1 : 0, int(result.size()));
    emit responseReceived(requestId, success, result);

    // A failure is announced twice, by responseReceived with false and then by errorOccurred, and
    // skips the signals for the single types.
    if (!success) {
        emit errorOccurred(requestId, result.value(QStringLiteral("error")).toString());
        return;
    }
    if (type == QLatin1String("dashboard"))
        emit dashboardDataReceived(result);
    else if (type == QLatin1String("weather"))
        emit weatherDataReceived(result);
    else if (type == QLatin1String("kpi"))
        emit kpiDataReceived(result.value(QStringLiteral("kpi")).toString(), result);
}

// Finds the request a reply belongs to and removes it from the pending ones. An id in the reply
// wins; otherwise the first entry with that type, or with an id starting with it, is taken, so
// replies without an id are told apart by type alone. With type "kpi", a pending "kpi_sales"
// matches. If nothing fits, the type itself serves as the id.
QString BackgroundClient::resolveRequestId(const QString &type, const QJsonObject &result)
{
    const QString id = result.value(QStringLiteral("id")).toString();
    if (!id.isEmpty() && m_pendingRequests.remove(id) > 0)
        return id;
    for (auto it = m_pendingRequests.begin(); it != m_pendingRequests.end(); ++it) {
        if (it.value() == type || it.key().startsWith(type)) {
            // Copied out first, because the key is gone once the entry is erased.
            const QString matched = it.key();
            m_pendingRequests.erase(it);
            return matched;
        }
    }
    return type;
}

// Sends at once and then at each interval. Unlike request it does not pass itself on to the owning
// thread, so it has to be called there: the timer is a child of this object.
void BackgroundClient::startPolling(const QString &type, int intervalMs, const QString &requestId,
                                    const QJsonObject &params)
{
    // A poll already running under this id is replaced, not doubled. This also happens when the
    // new interval is not positive, which leaves just the single request.
    stopPolling(requestId);
    if (intervalMs <= 0) {
        // A repeating timer of no interval would flood the connection.
        qCWarning(lcDashboard).noquote() << "BackgroundClient: polling interval must be positive, sending" << type
                                         << "once";
        request(type, params, requestId);
        return;
    }
    m_pollInfo.insert(requestId, {type, params});
    auto *timer = new QTimer(this);
    timer->setProperty(requestIdProperty, requestId);
    connect(timer, &QTimer::timeout, this, &BackgroundClient::onPollTimer);
    m_pollTimers.insert(requestId, timer);
    timer->start(intervalMs);
    request(type, params, requestId);
    qCDebug(lcDashboard) << "BackgroundClient: Started polling" << type << "every" << intervalMs << "ms";
}

void BackgroundClient::onPollTimer()
{
    const auto *timer = qobject_cast<QTimer *>(sender());
    if (!timer)
        return;
    // Reads the id from the timer that fired and looks up what to send, so one slot serves all
    // polls. A tick without an entry sends nothing.
    const QString id = timer->property(requestIdProperty).toString();
    const auto entry = m_pollInfo.constFind(id);
    if (entry != m_pollInfo.constEnd())
        request(entry->type, entry->params, id);
}

void BackgroundClient::stopPolling(const QString &requestId)
{
    QTimer *timer = m_pollTimers.take(requestId);
    if (!timer)
        return;
    // Stopped first so it cannot fire again before it is deleted. Deletion is deferred because
    // this may run from a slot called during the timer's own timeout.
    timer->stop();
    timer->deleteLater();
    m_pollInfo.remove(requestId);
    qCDebug(lcDashboard) << "BackgroundClient: Stopped polling for" << requestId;
}

// Also called by the destructor. Requests already sent stay pending, so their replies are still
// matched afterwards.
void BackgroundClient::stopAllPolling()
{
    for (QTimer *timer : std::as_const(m_pollTimers)) {
        timer->stop();
        timer->deleteLater();
    }
    m_pollTimers.clear();
    m_pollInfo.clear();
    qCDebug(lcDashboard) << "BackgroundClient: Stopped all polling";
}
