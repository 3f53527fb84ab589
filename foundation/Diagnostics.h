#pragma once

#include <QAtomicInt>
#include <QString>

// Short dated event lines in named files of the working directory, the time stamp for
// standard-error traces, the optional trace switches and the one guarded fatal dialog.
// Callable from the GUI thread and from protocol threads.
namespace TESK {

// Appends "[<local ISO date-time with ms>] <text>\n" to <working directory>/<fileName>,
// moving a file above diagnosticLogMaxBytes() to "<file>.1" first. The directory is fixed
// on the first call of the process.
void appendDiagnosticLog(const QString &fileName, const QString &text);

// The same into an explicit directory; appendDiagnosticLog uses it with the fixed one.
void appendDiagnosticLogIn(const QString &dirPath, const QString &fileName, const QString &text);

// The one line as it is written, including the line feed.
QByteArray diagnosticLogLine(const QString &text);

qint64 diagnosticLogMaxBytes();

// "HH:MM:SS.mmm" in a buffer of the calling thread, valid until that thread calls again.
const char *logStamp();

// The debug lines of "tesk.protocol" are on: TESK_PROTOTRACE set and not empty opens them at
// start-up, QT_LOGGING_RULES can too.
bool protocolTraceEnabled();

// Fixed at the first query from the environment, never changed afterwards.
bool diagnosticRuninfoLogEnabled(); // TESK_MDI_RUNINFO_LOG set, even empty
bool keyTraceEnabled();             // TESK_KEYTRACE set and not empty
bool fieldTraceEnabled();           // TESK_FIELDTRACE set and not empty
bool menuTraceEnabled();            // TESK_MENUTRACE set and not empty

// 0 at start, 1 once a fatal dialog was claimed; never reset, the program ends after it.
extern QAtomicInt s_fatalDialogPending;

bool isFatalDialogPending();
// True for exactly one caller in the process: the one that may show a fatal dialog.
bool beginFatalDialog();

// The text of the fatal message raised after the box: "<title>: <text on one line>".
QString fatalMessageText(const QString &title, const QString &text);

} // namespace TESK

// One line of settings.log in the client's temporary directory: the table-layout, form and
// container geometry decisions.
void appendSettingsLog(const QString &text);
