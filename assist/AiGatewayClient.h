#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkRequest;

// The AI gateway, an HTTP service (by default on the user's own machine) that answers free
// questions as a stream of server-sent events and writes briefings from collected data. Every
// request ends in briefingReady or briefingError. GUI thread only.
class AiGatewayClient : public QObject
{
    Q_OBJECT

public:
    explicit AiGatewayClient(QObject *parent = nullptr);

    // AI/gatewayUrl of the application's settings, read anew on every call.
    static QString gatewayUrl();

    void requestAnswer(const QJsonObject &context, const QString &question);
    void requestBriefing(const QJsonObject &context, const QJsonArray &evidence);
    void postJson(const QString &path, const QJsonObject &body, const QString &resultKey);

signals:
    void briefingReady(QJsonObject briefing);
    void briefingError(QString message);
    void progress(QString message);

private:
    QNetworkRequest newRequest(const QString &path);

    QNetworkAccessManager *m_network;
};
