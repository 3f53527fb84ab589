#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>

class QNetworkAccessManager;

namespace TESK {

// Where incidents are posted: deployment configuration, never built in. The environment
// (TESK_INCIDENT_URLS: base addresses separated by blanks, commas or semicolons;
// TESK_INCIDENT_TOKEN) wins over "intake.ini" beside the program (group Intake, keys
// baseUrls and token). The token is never written to any log.
struct IncidentIntakeConfig
{
    QStringList baseUrls; // each ending in "/"; the request goes to base + "incident.php"
    QByteArray token;     // sent as "X-Intake-Token"
};
IncidentIntakeConfig incidentIntakeConfig();

// The one network access manager of the uploads, created on first use on the GUI thread.
QNetworkAccessManager *sharedUploadMgr();

// Posts one incident body to the intake addresses in turn until one answers 2xx. Lives on
// the GUI thread, has no parent and deletes itself when done.
class IncidentPoster : public QObject
{
    Q_OBJECT
public:
    static constexpr int defaultTimeoutMs = 15000;

    IncidentPoster(const QByteArray &body, const QByteArray &token, const QStringList &baseUrls,
                   int timeoutMs = defaultTimeoutMs);

    void postNext();

private:
    QByteArray m_body;
    QByteArray m_token;
    QStringList m_baseUrls;
    int m_index = 0;
    int m_timeoutMs;
};

} // namespace TESK
