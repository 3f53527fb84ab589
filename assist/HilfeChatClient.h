#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// The help chat of the 4GL server, reached over HTTP on the local port of the SSH session's
// help-chat forward. The port, the known availability and the one pending status callback are
// shared by the whole process; questions and ratings go through an instance. GUI thread only.
class HilfeChatClient : public QObject
{
    Q_OBJECT

public:
    explicit HilfeChatClient(QObject *parent = nullptr);
    ~HilfeChatClient() override;

    // The forward's local port; 0 while there is none.
    static quint16 localPort();
    // Takes a new port: the known status is forgotten and checked again.
    static void setLocalPort(quint16 port);
    // The last known availability of the service.
    static bool isActive();
    // "http://127.0.0.1:<port>", empty without a port.
    static QString baseUrl();
    // The address of a help page the service serves; a relative one without a port.
    static QUrl pageUrl(const QString &language, int page, const QString &anchor);
    // Asks the service for its status unless an answer for this port is known or a failed check
    // lies less than a minute back. The callback (a newer call replaces a pending one) runs
    // only when the service answers that it is active.
    static void checkStatus(std::function<void()> callback);

    // The clock the pause after a failed check is measured on, in milliseconds; tests turn it.
    static void setClock(std::function<qint64()> milliseconds);
    static constexpr qint64 retryPauseMs = 60000;
    static constexpr int statusTimeoutMs = 5000;
    static constexpr int questionTimeoutMs = 120000;
    static constexpr int ratingTimeoutMs = 10000;

    // Sends a question; its answer arrives as progress and then answerReady or answerError,
    // under the caller's token. An earlier question runs on.
    void ask(const QJsonObject &kontext, const QJsonArray &verlauf, const QString &frage, int token);
    void rate(const QString &answerId, bool thumbsUp, const QString &comment);
    // Gives up the newest question without a signal.
    void abort();

signals:
    void progress(int token, const QString &message);
    void answerReady(int token, const QJsonObject &done);
    void answerError(int token, const QString &message);

private:
    QNetworkAccessManager *m_network;
    QPointer<QNetworkReply> m_currentReply;
};
