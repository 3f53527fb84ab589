#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class QNetworkAccessManager;
class QNetworkReply;

// The usage report of one session: platform, connection type, user, server, machine and
// version, posted form-encoded to <central service base address> + "statistic.php", falling
// back to the next address on failure. It also tells the incident service who is working
// where. The object has no parent and deletes itself when sending has ended.
class UserStatistic : public QObject
{
    Q_OBJECT

public:
    UserStatistic();
    UserStatistic(const QString &connectionType, const QString &userName, QObject *parent = nullptr);

    // Set by the creator before initialise().
    QString device = QStringLiteral("desktop");
    QString conntyp;
    QString user;
    QString host;

    // Sends the report; afterwards the creator must not touch the object.
    void initialise();
    void sendToServer();

    QString connectionType() const { return conntyp; }
    QString userName() const { return user; }

    // "&platform=...&device=...": every value percent-encoded, so no value can add or
    // override a field.
    QByteArray postData() const;

    static QString getPlatform();
    static QString getLocalIp();
    // The central service addresses; tests point them at a loopback server.
    static QStringList baseUrls();

public slots:
    void readServerReply(QNetworkReply *reply);

private:
    void postCurrentUrl();
    static QNetworkAccessManager *manager();

    int m_urlIndex = 0;
    QByteArray m_postData;
    QStringList m_urls;
};
