#pragma once

#include <QtGlobal>

#include <cstddef>

class QMessageLogContext;
class QString;

// The last-resort error paths: a signal handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT
// (on a stack of its own, so a stack overflow is caught too) that writes a crash
// block with a backtrace into the log and shows a dialog through a desktop dialog program,
// a terminate handler for uncaught exceptions, and the framework's message handler, which
// also turns a warning that keeps repeating into one "qtwarning" incident.

// Writes all bytes to descriptor 2 with raw writes; async-signal-safe.
void crashWrite(const char *data, size_t length);
// SIGALRM back to its default (terminate), unblocked, and the alarm set to `seconds`.
void crashArmWatchdog(unsigned seconds);

// Fills the crash dialog's title and message (with the log path) and resolves, while it is
// still safe to do so, the dialog programs the crash handler may start; loads the backtrace
// facility. Call before installCrashHandlers.
void prepareCrashDialog(const char *logPath);
// The absolute paths found for "zenity", "kdialog" and "xmessage", empty when not installed.
const char *crashDialogProgram(int index);

// The crash signals to crashHandler, on a signal stack of the handler's own in the calling (main)
// thread and in every thread that made a SignalStack; std::terminate to terminateHandler.
void installCrashHandlers();
[[noreturn]] void crashHandler(int signal);
[[noreturn]] void terminateHandler();

// The header line of a crash block, "\n=== TESK5 CRASH: Signal <n> ===\n" (a negative number
// as 0), built without allocating; returns its length.
size_t formatCrashHeader(int signal, char *buffer, size_t size);

void crashingMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
void installCrashingMessageHandler();

// Counts warnings and criticals by their first 160 characters (graphics-backend failures
// share one key); at the 40th warning or 10th critical of a key, one "qtwarning" incident.
void mineRepeatedWarning(QtMsgType type, const QString &message);
// The text of that incident.
QString repeatedWarningIncident(QtMsgType type, const QString &key, const QString &message, int count);
