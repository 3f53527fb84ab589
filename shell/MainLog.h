#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

// The process's diagnostic stream: standard error sent into tesk5.log under the user's data
// directory, the crash report cut from the previous run's log, the trim at start and the
// periodic rotation and heartbeat. The path and the stream buffer are static, so the crash
// handler can use them without allocating.

// "$HOME/.local/share/TESK5/logs/tesk5.log" ("/tmp" without HOME); the directories are made
// on the first call, later calls return the same buffer.
const char *getLogFilePath();

// Makes the log file the process's standard error (descriptor 2) with the 64 KiB static
// buffer; false when the file cannot be opened (standard error is left as it was).
bool attachStderrTo(const char *path);

// The stream buffer of standard error and how many bytes wait in it; async-signal-safe.
const char *stderrBuffer();
size_t stderrPendingBytes();

// What cutting the previous run's crash block produced.
struct CrashCut
{
    bool found = false;        // a crash marker was in the text read
    bool reportWritten = false;
    QByteArray report;         // block, newline, preceding text
};

// The crash report cut from a log's text (the last 5 MiB, partial first line dropped).
QByteArray crashReportFromLogText(const QByteArray &text, bool *found);

// Cuts the crash block of the previous run out of the log into
// <log dir>/tesk5-pending-crashreport.txt. The log is emptied only once the report is safely
// on disk, so a report that cannot be written leaves the evidence in the log.
CrashCut detectPreviousCrash(const QString &logPath);

// Rewrites a log above 1 MiB with its last 512 KiB (from the first whole line); true when
// trimmed.
bool trimLogFile(const QString &logPath);

// "\n====...\nTESK5 <version> started at <time>\n====...\n", flushed.
void writeStartBanner();

// Every 60 s: a log above the rotation threshold becomes "<log>.1" and standard error goes
// on in a fresh file.
void rotateMainLog();

// Every 10 s: "--- <ISO time> ---"; gaps show when the GUI thread was blocked.
void writeHeartbeat();

// The directory of the log ("" when the path has none) + "/tesk5-pending-crashreport.txt".
QString pendingCrashReportPath(const QString &logPath);
