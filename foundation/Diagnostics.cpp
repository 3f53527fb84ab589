#include "Diagnostics.h"
#include "LogCategories.h"

#include "WorkingDirectory.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QTime>

#include <QHash>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TESK {

QAtomicInt s_fatalDialogPending(0);

qint64 diagnosticLogMaxBytes()
{
    return 8388608;
}

namespace {

char *putDigits(char *at, int value, int digits)
{
    for (int i = digits - 1; i >= 0; --i) {
        at[i] = char('0' + value % 10);
        value /= 10;
    }
    return at + digits;
}

} // namespace

QByteArray diagnosticLogLine(const QString &text)
{
    // The ISO stamp written by hand: QDateTime::toString cost ten times the rest of a line, and
    // snprintf still half of it; every window writes a dozen.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate day = now.date();
    const QTime time = now.time();
    char stamp[] = "[0000-00-00T00:00:00.000] ";
    putDigits(stamp + 1, qBound(0, day.year(), 9999), 4);
    putDigits(stamp + 6, day.month(), 2);
    putDigits(stamp + 9, day.day(), 2);
    putDigits(stamp + 12, time.hour(), 2);
    putDigits(stamp + 15, time.minute(), 2);
    putDigits(stamp + 18, time.second(), 2);
    putDigits(stamp + 21, time.msec(), 3);
    const QByteArray utf8 = text.toUtf8();
    QByteArray line;
    line.reserve(qsizetype(sizeof stamp - 1) + utf8.size() + 1);
    line.append(stamp, qsizetype(sizeof stamp - 1));
    line += utf8;
    line += '\n';
    return line;
}

namespace {

// A log held open between lines: opening and closing the file for each line was most of what a
// line cost, and every new window writes a dozen. Each line is one write() on the descriptor, so
// a crash loses nothing that was written.
struct HeldLog
{
    QByteArray encodedPath;
    int fd = -1;
};

QMutex s_logMutex;
QHash<QString, HeldLog> s_heldLogs;
// Paths of directories left behind (a test's temporary HOME) are not held forever.
constexpr int maxHeldLogs = 8;

void closeHeldLog(HeldLog &log)
{
    if (log.fd >= 0)
        ::close(log.fd);
    log.fd = -1;
}

} // namespace

void appendDiagnosticLogIn(const QString &dirPath, const QString &fileName, const QString &text)
{
    const QString path = dirPath + QLatin1Char('/') + fileName;
    const QByteArray line = diagnosticLogLine(text);
    // One lock for rotating and writing: two threads rotating the same file at once would throw
    // away the old generation, and lines of different threads never interleave.
    QMutexLocker lock(&s_logMutex);
    auto held = s_heldLogs.find(path);
    if (held == s_heldLogs.end()) {
        if (s_heldLogs.size() >= maxHeldLogs) {
            for (HeldLog &log : s_heldLogs)
                closeHeldLog(log);
            s_heldLogs.clear();
        }
        held = s_heldLogs.insert(path, HeldLog{QFile::encodeName(path), -1});
    }
    HeldLog &log = held.value();
    // The path is asked each line: another client may have rotated the file, or a person removed
    // it; the held descriptor then points at the old one and the line goes to the path's file.
    struct stat atPath {};
    const bool exists = ::stat(log.encodedPath.constData(), &atPath) == 0;
    if (log.fd >= 0) {
        struct stat opened {};
        if (!exists || ::fstat(log.fd, &opened) != 0 || opened.st_ino != atPath.st_ino || opened.st_dev != atPath.st_dev)
            closeHeldLog(log);
    }
    if (exists && S_ISREG(atPath.st_mode) && atPath.st_size > diagnosticLogMaxBytes()) {
        // One old generation only; when the move fails we keep writing to the big file.
        const QString old = path + QLatin1String(".1");
        QFile::remove(old);
        if (QFile::rename(path, old))
            closeHeldLog(log);
    }
    if (log.fd < 0) {
        log.fd = ::open(log.encodedPath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (log.fd < 0) {
            s_heldLogs.erase(held);
            qCDebug(lcFoundation).noquote() << "cannot open diagnostic log file:" << path;
            return;
        }
    }
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(log.fd, line.constData() + written, size_t(line.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
}

void appendDiagnosticLog(const QString &fileName, const QString &text)
{
    // Looked up once per application directory (the updater sets the client's in main()).
    static QMutex s_dirMutex;
    static QString s_dirFor;
    static QString s_dirPath;
    QString dirPath;
    {
        QMutexLocker lock(&s_dirMutex);
        const QString app = applicationDir();
        if (s_dirPath.isEmpty() || s_dirFor != app) {
            s_dirFor = app;
            s_dirPath = getTemplateDir();
            if (!QFileInfo::exists(s_dirPath))
                QDir().mkpath(s_dirPath);
        }
        dirPath = s_dirPath;
    }
    appendDiagnosticLogIn(dirPath, fileName, text);
}

const char *logStamp()
{
    // Initialised, so the thread-local block is file data: mold 1.10 misplaces the read-only
    // relocation range of a binary whose only thread-local storage is zero-filled.
    thread_local char buf[16] = "00:00:00.000";
    const QTime now = QTime::currentTime();
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", now.hour(), now.minute(), now.second(),
                  now.msec());
    return buf;
}

bool diagnosticRuninfoLogEnabled()
{
    static const bool on = qEnvironmentVariableIsSet("TESK_MDI_RUNINFO_LOG");
    return on;
}

bool protocolTraceEnabled()
{
    // The category is the switch: TESK_PROTOTRACE opens it at start-up (applyTraceLoggingRules),
    // so the trace and the protocol's debug lines are on and off together.
    return lcProtocol().isDebugEnabled();
}

bool keyTraceEnabled()
{
    static const bool on = !qEnvironmentVariableIsEmpty("TESK_KEYTRACE");
    return on;
}

bool fieldTraceEnabled()
{
    static const bool on = !qEnvironmentVariableIsEmpty("TESK_FIELDTRACE");
    return on;
}

bool menuTraceEnabled()
{
    static const bool on = !qEnvironmentVariableIsEmpty("TESK_MENUTRACE");
    return on;
}

bool isFatalDialogPending()
{
    return s_fatalDialogPending.loadAcquire() != 0;
}

bool beginFatalDialog()
{
    return s_fatalDialogPending.testAndSetOrdered(0, 1);
}

QString fatalMessageText(const QString &title, const QString &text)
{
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    flat.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return title + QLatin1String(": ") + flat;
}

} // namespace TESK

void appendSettingsLog(const QString &text)
{
    TESK::appendDiagnosticLog(QStringLiteral("settings.log"), text);
}
