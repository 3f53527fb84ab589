#pragma once

#include <QJsonObject>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>

class QTimer;
class ScreenHandler;

// The out-of-band channel to the 4GL server: a request leaves as one BACKGROUNDREQUEST line on
// the connection of the bound screen handler, without touching its input state, and the
// server's BACKGROUNDRESPONSE comes back here. One process-wide object in the GUI thread; the
// protocol sessions rebind it to the program of every envelope they process.
class BackgroundClient : public QObject
{
    Q_OBJECT

public:
    struct PollInfo
    {
        QString type;
        QJsonObject params;
    };

    static BackgroundClient *instance();

    // The client uses instance(); tests build their own.
    explicit BackgroundClient(QObject *parent = nullptr);
    ~BackgroundClient() override;

    // Any thread. Null unbinds.
    void setScreenHandler(ScreenHandler *handler);
    ScreenHandler *screenHandler() const;

    // An empty id lets the channel make one of the type and the time.
    void request(const QString &type, const QJsonObject &params, const QString &requestId = QString());
    void requestDashboard(const QString &mandant);
    void requestWeather(const QString &location);
    void requestKpi(const QString &kpiName, const QJsonObject &params);

    // Sends at once, then every intervalMs under the same id.
    void startPolling(const QString &type, int intervalMs, const QString &requestId, const QJsonObject &params);
    void stopPolling(const QString &requestId);
    void stopAllPolling();

    // The wire element of one request, attribute values escaped as XML wants them.
    static QString requestElement(const QString &type, const QString &requestId, const QJsonObject &params);

    // Requests sent and not yet answered: id to type.
    QMap<QString, QString> pendingRequests() const { return m_pendingRequests; }
    QTimer *pollTimer(const QString &requestId) const { return m_pollTimers.value(requestId); }

public slots:
    // Any thread: one BACKGROUNDRESPONSE (its TYPE, STATUS and text).
    void handleResponse(QString type, QString status, QString data);

signals:
    void responseReceived(QString requestId, bool success, QJsonObject data);
    void dashboardDataReceived(QJsonObject data);
    void weatherDataReceived(QJsonObject data);
    void kpiDataReceived(QString kpiName, QJsonObject data);
    void errorOccurred(QString requestId, QString errorMessage);
    void sendRequest(QString xml);

private slots:
    void onPollTimer();
    // GUI thread, as the handler goes: its address may come back for another program.
    void forgetRequested(QObject *handler);

private:
    void bind(ScreenHandler *handler);
    QString resolveRequestId(const QString &type, const QJsonObject &result);

    QPointer<ScreenHandler> m_screenHandler;
    // The handler the sessions last asked for, so an unchanged one is not posted again.
    std::atomic<QObject *> m_requested{nullptr};
    QMap<QString, QTimer *> m_pollTimers;
    QMap<QString, PollInfo> m_pollInfo;
    QMap<QString, QString> m_pendingRequests;
    QMetaObject::Connection m_sendConnection;
};
