#pragma once

#include <QString>

// The session marker, the archive of a previous session's suspicious logs into
// pending-incident, and the one-time report of the crash report cut at start-up.

// <template dir>/session_active.marker
QString incidentSessionMarkerPath();

// True when the file (read whole) holds a marker of trouble; false when unreadable or empty.
bool fileContainsIncidentMarkers(const QString &path);        // the four diagnostic logs
bool fileContainsStderrIncidentMarkers(const QString &path);  // the main log

// Moves a non-empty regular file to <template dir>/pending-incident/<kind>_<stamp>.log; the
// source is removed only after a successful copy. True when moved.
bool archiveIncidentFile(const QString &source, const QString &stamp, const QString &kind);
bool archiveIncidentFileIn(const QString &templateDir, const QString &source, const QString &stamp,
                           const QString &kind);

// Start-up: when the previous session left its marker, archives that session's logs that
// show trouble (the main log at `mainLogPath` included; standard error then goes on in a
// fresh main log), then writes a new marker.
void checkPreviousSession(const QString &mainLogPath);
// The same for the logs and marker of an explicit template directory.
void checkPreviousSessionIn(const QString &templateDir, const QString &mainLogPath);
void writeSessionMarker();
void writeSessionMarkerAt(const QString &markerPath);
void removeSessionMarker();

// Reports <log dir>/tesk5-pending-crashreport.txt once as a "crash" incident; a signature of
// size and modification time in "<report>.centralsent" keeps it from being sent again.
void uploadPendingCrashToCentral();
// The same with an explicit report path.
void uploadPendingCrashReport(const QString &reportPath);
