#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMutex>
#include <QString>

// Incidents: short reports of abnormal situations, written as files into the pending-incident
// directory (taken from there by the diagnostic upload) and posted at once to the maker's
// incident intake.
namespace TESK {

// The client's version, as printed in the start-up line and reported to the server.
QString clientVersion();

// <working directory>/pending-incident, created when missing.
QString pendingIncidentDir();

// Any thread. Writes "<cleaned kind>_<yyyyMMdd_HHmmss>.log" with the text and posts it.
void writeIncident(const QString &kind, const QString &text);
// The same into an explicit directory; returns the file's path, empty when it could not
// be written (then nothing is posted).
QString writeIncidentIn(const QString &dirPath, const QString &kind, const QString &text);

// The kind with everything outside A-Z, a-z, 0-9 removed; "incident" when nothing is left.
QString cleanIncidentKind(const QString &kind);

// Hands the post to the GUI thread and starts it there.
void reportIncidentToServer(const QString &kind, const QString &text);

QJsonObject incidentPayload(const QString &kind, const QString &detail);
// Detail longer than this is cut in the payload (the file keeps it whole).
constexpr int incidentDetailMaxChars = 60000;

// TESK_CHECKSUM of the LINUX section of versions.xml beside the program; read once.
QString incidentBuildId();

// An empty argument leaves the stored value as it is.
void setIncidentSession(const QString &user, const QString &server);
void markAppStart();

extern QMutex s_incidentSessionMutex;
extern QString s_incidentUser;   // guarded by s_incidentSessionMutex
extern QString s_incidentServer; // guarded by s_incidentSessionMutex
extern QDateTime g_appStartTime; // invalid until markAppStart()

} // namespace TESK
