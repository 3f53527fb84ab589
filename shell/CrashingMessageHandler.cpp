/*
 * Turns fatal signals, uncaught exceptions and Qt messages into text on stderr, with a dialog
 * where one can be shown. Work unfit for a signal handler is done ahead: prepareCrashDialog fills
 * static buffers and argument vectors, and installCrashHandlers sets the signal actions and the
 * terminate handler. crashHandler then writes a backtrace and starts a dialog program from those
 * buffers in a child process, under an alarm. Qt messages go through crashingMessageHandler, which
 * prints them, aborts on a fatal one and hands warnings and criticals to mineRepeatedWarning for
 * counting.
 */
#include "CrashingMessageHandler.h"

#include "Diagnostics.h"
#include "HeadlessPlatform.h"
#include "Incidents.h"
#include "MainFrame.h"
#include "MainLog.h"
#include "ProtocolTrace.h"
#include "SignalStack.h"

#include <QApplication>
#include <QHash>
#include <QMessageBox>
#include <QMutex>
#include <QStandardPaths>
#include <QString>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <execinfo.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int maxFrames = 50;
constexpr unsigned writeWatchdogSeconds = 5;
constexpr unsigned dialogWatchdogSeconds = 15;
// 200 polls of 50 ms make about 10 seconds of waiting, which has to stay below the 15 seconds of
// the dialog watchdog, or the alarm would end the process first.
constexpr int dialogPolls = 200;
constexpr long dialogPollNs = 50L * 1000 * 1000;
constexpr int warningKeyLength = 160;
constexpr int warningThreshold = 40;
constexpr int criticalThreshold = 10;
// The fatal signals of a program fault and the abort.
constexpr int crashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Static storage, so that the signal handler needs no allocation to pass the texts on.
char s_crashDialogTitle[128];
char s_crashDialogMessage[4096];
// zenity, kdialog, xmessage: resolved at start-up, since a signal handler may not search PATH.
char s_dialogPrograms[3][1024];
// Eight slots fit the longest vector, zenity's seven strings and the closing null. A longer
// command needs a larger array.
char *s_dialogArgv[3][8];

// Counts one message key for the whole session; reported makes sure that a key yields a single
// incident.
struct WarnStat
{
    int count = 0;
    bool reported = false;
};
QHash<QString, WarnStat> g_warnStats;
// Qt may call the message handler from any thread, so access to g_warnStats takes this lock.
QMutex g_warnMtx;
// Stops a Qt message raised during the check from entering it again on the same thread, where it
// would wait forever for g_warnMtx, which is not recursive.
thread_local bool t_inWarningCheck = false;

const char *const graphicsKey = "[graphics] D3D/RHI swapchain or device-loss failure";

// Widgets may be used only on the application's own thread and need a QApplication; with a plain
// QCoreApplication, or none yet, the cast gives null.
bool canShowDialog()
{
    const auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread() && !isHeadlessPlatform();
}

void fatalBox(const QString &text)
{
    if (TESK::beginFatalDialog() && canShowDialog())
        QMessageBox::critical(nullptr, QObject::tr("TESK5 - Fatal Error"), text);
}

bool debugSwitchOn()
{
    const MainFrame *frame = MainFrame::lastmainframe;
    return frame && frame->b_savedDebug;
}

void copyText(char *target, size_t size, const char *text)
{
    std::snprintf(target, size, "%s", text);
}

} // namespace

// write may take only part of the data: of 100 bytes it may accept 60, and the next round sends
// the other 40. An error or a zero result ends the loop, so a broken stderr cannot hold up the
// handler.
void crashWrite(const char *data, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, length);
        if (written < 1)
            return;
        data += written;
        length -= size_t(written);
    }
}

// Ends the process if the handler hangs. The default action of SIGALRM is termination, so an
// installed handler is replaced and the signal unblocked for this thread. A further call replaces
// the running alarm, which restarts the time.
void crashArmWatchdog(unsigned seconds)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    alarm(seconds);
}

// Builds the line by hand because snprintf is not async-signal-safe. Digits come out lowest first
// and are copied backwards: signal 11 gives 25 + 2 + 5 = 32 characters. Returns the length without
// the closing null, or 0 with the buffer untouched when both do not fit.
size_t formatCrashHeader(int signal, char *buffer, size_t size)
{
    static const char head[] = "\n=== TESK5 CRASH: Signal ";
    static const char tail[] = " ===\n";
    char digits[16];
    size_t count = 0;
    unsigned value = signal < 0 ? 0u : unsigned(signal);
    // The body runs at least once, so the value 0 still yields one digit.
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value && count < sizeof digits);
    const size_t length = (sizeof head - 1) + count + (sizeof tail - 1);
    if (length >= size)
        return 0;
    size_t at = 0;
    for (size_t i = 0; i < sizeof head - 1; ++i)
        buffer[at++] = head[i];
    while (count > 0)
        buffer[at++] = digits[--count];
    for (size_t i = 0; i < sizeof tail - 1; ++i)
        buffer[at++] = tail[i];
    buffer[at] = '\0';
    return at;
}

// Has to run before a crash for the dialog to appear: until then the program paths are empty and
// crashHandler's child exits without starting one.
void prepareCrashDialog(const char *logPath)
{
    copyText(s_crashDialogTitle, sizeof s_crashDialogTitle, "TESK5 - Fatal Error");
    std::snprintf(s_crashDialogMessage, sizeof s_crashDialogMessage,
                  "TESK5 has encountered a fatal error and must close.\n\n"
                  "Diagnostic information (backtrace) has been written to the log file:\n%s\n\n"
                  "Please send this file to support so the issue can be analyzed.",
                  logPath);
    const char *names[3] = {"zenity", "kdialog", "xmessage"};
    for (int i = 0; i < 3; ++i) {
        // A program that is not found gives an empty path, which the handler skips.
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(names[i]));
        copyText(s_dialogPrograms[i], sizeof s_dialogPrograms[i], found.toLocal8Bit().constData());
    }
    // Static, because the vectors keep pointers to these strings after the function returns.
    static char error[] = "--error", title[] = "--title", width[] = "--width=520", text[] = "--text",
                center[] = "-center", buttons[] = "-buttons", ok[] = "OK";
    char *zenity[] = {s_dialogPrograms[0], error, title, s_crashDialogTitle, width, text, s_crashDialogMessage, nullptr};
    char *kdialog[] = {s_dialogPrograms[1], title, s_crashDialogTitle, error, s_crashDialogMessage, nullptr};
    char *xmessage[] = {s_dialogPrograms[2], center, buttons, ok, s_crashDialogMessage, nullptr};
    // Copies the pointers with their closing null; the strings stay in the static buffers.
    std::memcpy(s_dialogArgv[0], zenity, sizeof zenity);
    std::memcpy(s_dialogArgv[1], kdialog, sizeof kdialog);
    std::memcpy(s_dialogArgv[2], xmessage, sizeof xmessage);
    // The first backtrace loads libgcc; inside a signal handler that could deadlock.
    void *frame[1];
    backtrace(frame, 1);
}

const char *crashDialogProgram(int index)
{
    return index >= 0 && index < 3 ? s_dialogPrograms[index] : "";
}

// The C library's fork takes the allocator's and stdio's locks first; a fault inside malloc
// holds them, and the handler would hang until its watchdog. The child only runs execve.
static pid_t crashFork()
{
#ifdef SYS_fork
    return pid_t(syscall(SYS_fork));
#else
    // With SIGCHLD as its only flag, clone acts like fork: the child gets its own copy of the
    // memory and the parent can wait for it.
    return pid_t(syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
#endif
}

// Runs on the faulting thread, possibly with the heap or stdio in a broken state, so it keeps to
// raw writes, prepared buffers and system calls. It does not return; the process ends here with
// status 1.
void crashHandler(int signal)
{
    crashArmWatchdog(writeWatchdogSeconds);
    // Messages still in the stderr buffer are written first, so they precede the crash header.
    // fflush could block on a stream lock held at the fault. The upper bound discards a count that
    // a damaged buffer might give.
    const size_t pending = stderrPendingBytes();
    if (pending >= 1 && pending <= 65536)
        crashWrite(stderrBuffer(), pending);

    char header[64];
    crashWrite(header, formatCrashHeader(signal, header, sizeof header));
    void *frames[maxFrames];
    const int depth = backtrace(frames, maxFrames);
    // Writes straight to the descriptor, where backtrace_symbols would allocate memory.
    backtrace_symbols_fd(frames, depth, STDERR_FILENO);
    static const char end[] = "=== END CRASH ===\n";
    crashWrite(end, sizeof end - 1);

    // Gives the dialog its own time. The child does not inherit the alarm, so a dialog left open
    // can outlast this process.
    crashArmWatchdog(dialogWatchdogSeconds);
    const pid_t child = crashFork();
    if (child == 0) {
        for (int i = 0; i < 3; ++i) {
            // execve returns only on failure, so the loop then goes on to the next program.
            if (s_dialogPrograms[i][0])
                execve(s_dialogPrograms[i], s_dialogArgv[i], environ);
        }
        _exit(127);
    }
    if (child > 0) {
        const struct timespec pause = {0, dialogPollNs};
        for (int i = 0; i < dialogPolls; ++i) {
            int status = 0;
            const pid_t done = waitpid(child, &status, WNOHANG);
            // 0 means the child still runs; its process id or -1 for an error ends the wait.
            if (done != 0)
                break;
            nanosleep(&pause, nullptr);
        }
    }
    _exit(1);
}

// Rethrows the current exception to learn its type, since an exception_ptr cannot be inspected
// directly. Terminate can also be called with no exception active, and the default text then
// stays. The final abort raises SIGABRT, so crashHandler adds the backtrace once it is installed.
void terminateHandler()
{
    QString detail = QStringLiteral("(no further detail available)");
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception &error) {
            detail = QString::fromUtf8(error.what());
        } catch (...) {
            detail = QStringLiteral("Unknown C++ exception type");
        }
    }
    std::fprintf(stderr, "\n=== TESK5 std::terminate: %s ===\n", detail.toLocal8Bit().constData());
    std::fflush(stderr);
    if (TESK::beginFatalDialog() && canShowDialog())
        QMessageBox::critical(nullptr, QObject::tr("TESK5 - Fatal Error"),
                              QObject::tr("An uncaught error occurred. TESK5 will now close:\n\n%1").arg(detail));
    std::fflush(stderr);
    std::abort();
}

void installCrashHandlers()
{
    // The main thread's, for the life of the process.
    static const SignalStack *const mainThreadStack = new SignalStack;
    Q_UNUSED(mainThreadStack);
    // One action serves all the signals. SA_ONSTACK matters for a stack overflow, where the normal
    // stack has no room left for the handler.
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = crashHandler;
    sigemptyset(&action.sa_mask);
    // A second fault inside the handler ends the process instead of recursing.
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    for (int signal : crashSignals)
        sigaction(signal, &action, nullptr);
    std::set_terminate(terminateHandler);
}

QString repeatedWarningIncident(QtMsgType type, const QString &key, const QString &message, int count)
{
    const QString sample = message.left(warningKeyLength);
    QString text = QStringLiteral("TESK5 REPEATED QT ")
                   + (type == QtCriticalMsg ? QStringLiteral("CRITICAL") : QStringLiteral("WARNING"))
                   + QLatin1Char('\n');
    text += QStringLiteral("message  : ") + key + QLatin1Char('\n');
    // They differ for the graphics group, whose key is a fixed text; an ordinary warning is its
    // own key, and a sample would repeat it.
    if (sample != key)
        text += QStringLiteral("sample   : ") + sample + QLatin1Char('\n');
    text += QStringLiteral("count    : %1 (this session)\n").arg(count);
    text += QStringLiteral("tesk_ver  : ") + TESK::clientVersion() + QLatin1Char('\n');
    text += QStringLiteral("----- recent protocol exchanges (newest last) -----\n");
    text += ProtocolTrace::dump() + QLatin1Char('\n');
    return text;
}

void mineRepeatedWarning(QtMsgType type, const QString &message)
{
    if (t_inWarningCheck)
        return;
    t_inWarningCheck = true;
    // Clears the flag on every way out, including the early returns below.
    struct Reset
    {
        ~Reset() { t_inWarningCheck = false; }
    } reset;

    if (message.contains(QLatin1String("Unsupported scale factor")))
        return;
    const bool graphics = message.contains(QLatin1String("swapchain"), Qt::CaseInsensitive)
                          || message.contains(QLatin1String("Device loss"), Qt::CaseInsensitive)
                          || message.contains(QLatin1String("RHI-enabled backingstore"), Qt::CaseInsensitive);
    // Messages that agree in their first 160 characters share a count, and the graphics messages
    // share one however they are worded.
    const QString key = graphics ? QString::fromLatin1(graphicsKey) : message.left(warningKeyLength);
    const int threshold = type == QtCriticalMsg ? criticalThreshold : warningThreshold;
    int count = 0;
    {
        QMutexLocker locker(&g_warnMtx);
        WarnStat &stat = g_warnStats[key];
        count = ++stat.count;
        // The count is shared by both types while the threshold follows the current one: after 12
        // warnings, a critical message with the same key makes 13, passes 10 and is reported at
        // once.
        if (stat.reported || count < threshold)
            return;
        stat.reported = true;
    }
    const QString text = repeatedWarningIncident(type, key, message, count);
    // Queued, so the incident is written later from the application's event loop and not inside
    // the message handler, which may be running on another thread.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [text] { TESK::writeIncident(QStringLiteral("qtwarning"), text); },
                                  Qt::QueuedConnection);
}

void crashingMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Q_UNUSED(context);
    // Before the main window exists a fatal message gets its own wording. Both fatal paths flush
    // before the box opens, so the text is out even if the dialog fails.
    if (type == QtFatalMsg && !MainFrame::lastmainframe) {
        std::fprintf(stderr, "Fatal (early): %s\n", message.toLocal8Bit().constData());
        std::fflush(stderr);
        fatalBox(QObject::tr("Qt reported a fatal error during startup. TESK5 will now close:\n\n%1").arg(message));
        std::abort();
    }
    const QByteArray text = message.toLocal8Bit();
    switch (type) {
    case QtDebugMsg:
        std::fprintf(stderr, "Debug: %s\n", text.constData());
        break;
    case QtInfoMsg:
        std::fprintf(stderr, "Info: %s\n", text.constData());
        break;
    case QtWarningMsg:
        std::fprintf(stderr, "Warning: %s\n", text.constData());
        break;
    case QtCriticalMsg:
        std::fprintf(stderr, "Critical1: %s\n", text.constData());
        break;
    case QtFatalMsg:
        std::fprintf(stderr, "Fatal: %s\n", text.constData());
        std::fflush(stderr);
        fatalBox(QObject::tr("Qt reported a fatal error. TESK5 will now close:\n\n%1").arg(message));
        std::abort();
    }
    // Flushing each message is left to debug mode; otherwise lines may wait in the buffer, from
    // which crashHandler still writes them.
    if (debugSwitchOn())
        std::fflush(stderr);
    if (type == QtWarningMsg || type == QtCriticalMsg)
        mineRepeatedWarning(type, message);
}

void installCrashingMessageHandler()
{
    qInstallMessageHandler(crashingMessageHandler);
}
