/*
 * Keeps the process's diagnostic output in one log file of limited size and saves the crash block
 * of an earlier run. detectPreviousCrash has to see the log before trimLogFile, which may cut the
 * block away, and trimming belongs before attachStderrTo because it replaces the file. Once
 * attached, everything written to stderr passes through the static buffer, and the heartbeat and
 * rotation flush it. Path, buffer and attached flag are shared static state without locking.
 */
#include "MainLog.h"

#include "Diagnostics.h"
#include "Incidents.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 logCutWindow = 5 * 1024 * 1024;
constexpr int contextLines = 100;
// Trimming starts above 1 MiB but keeps 512 KiB, so the log must grow by about half a MiB before
// it is rewritten again.
constexpr qint64 logTrimThreshold = 1024 * 1024;
constexpr qint64 logTrimKeep = 512 * 1024;
constexpr size_t stderrBufferSize = 65536;

// An empty first character means that the path has not been worked out yet.
char s_logFilePath[2048];
char s_stderrBuf[stderrBufferSize];
bool s_stderrAttached = false;

const char *const crashMarkers[] = {"=== TESK5 CRASH: Signal", "=== TESK5 CRASH:", ">>> FATAL:"};
const QByteArray endMarker = QByteArrayLiteral("=== END CRASH ===");

// The file from `offset` on; a start inside the file drops the partial first line.
bool readTail(const QString &path, qint64 offset, QByteArray *out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (offset > 0 && !file.seek(offset))
        return false;
    try {
        *out = file.readAll();
    } catch (const std::bad_alloc &) {
        // Too little memory counts as an unreadable file, so the caller skips its work instead of
        // the process ending.
        return false;
    }
    if (offset > 0) {
        // A tail of "rt\nnext\n" becomes "next\n". Without any newline the whole tail is one
        // partial line and is dropped.
        const qsizetype newline = out->indexOf('\n');
        out->remove(0, newline < 0 ? out->size() : newline + 1);
    }
    return true;
}

bool writeWhole(const QString &path, const QByteArray &content)
{
    // The content goes to a temporary file that replaces the target only on commit, so a failed
    // write leaves the old file intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        return false;
    }
    // commit() flushes and syncs before the rename.
    return file.commit();
}

} // namespace

const char *getLogFilePath()
{
    if (s_logFilePath[0])
        return s_logFilePath;
    const char *home = std::getenv("HOME");
    if (!home || !*home)
        home = "/tmp";
    char dir[2048];
    // mkdir makes one level at a time, so the parents come first. An existing directory just makes
    // the call fail, which is ignored. After the loop, dir holds the deepest path, used below.
    for (const char *part : {"%s/.local", "%s/.local/share", "%s/.local/share/TESK5", "%s/.local/share/TESK5/logs"}) {
        std::snprintf(dir, sizeof dir, part, home);
        ::mkdir(dir, 0755);
    }
    const int length = std::snprintf(s_logFilePath, sizeof s_logFilePath, "%s/tesk5.log", dir);
    // A home too long for the buffer would give a cut-off path: the log goes below /tmp then.
    if (length < 0 || length >= int(sizeof s_logFilePath))
        std::snprintf(s_logFilePath, sizeof s_logFilePath, "/tmp/tesk5.log");
    return s_logFilePath;
}

bool attachStderrTo(const char *path)
{
    // With one of these variables set, each trace line reaches the file at its newline. Otherwise
    // text waits until the buffer is full or flushed. Only the first attach applies this choice.
    const bool lineBuffered = !qEnvironmentVariableIsEmpty("TESK_PROTOTRACE")
                              || !qEnvironmentVariableIsEmpty("TESK_KEYTRACE")
                              || !qEnvironmentVariableIsEmpty("TESK_CURSORTRACE");
    FILE *log = std::fopen(path, "a");
    if (!log)
        return false;
    // Bytes still waiting belong to the old target and must leave before descriptor 2 is switched.
    std::fflush(stderr);
    ::dup2(::fileno(log), STDERR_FILENO);
    // Descriptor 2 has its own reference to the open file after dup2, so closing this stream does
    // not close the log.
    std::fclose(log);
    if (!s_stderrAttached) {
        // The buffer can only be given once, before the stream's first output after it.
        std::setvbuf(stderr, s_stderrBuf, lineBuffered ? _IOLBF : _IOFBF, stderrBufferSize);
        s_stderrAttached = true;
    }
    return true;
}

const char *stderrBuffer()
{
    return s_stderrBuf;
}

size_t stderrPendingBytes()
{
    return s_stderrAttached ? __fpending(stderr) : 0;
}

QString pendingCrashReportPath(const QString &logPath)
{
    const qsizetype slash = logPath.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral("tesk5-pending-crashreport.txt");
    return logPath.left(slash) + QStringLiteral("/tesk5-pending-crashreport.txt");
}

QByteArray crashReportFromLogText(const QByteArray &text, bool *found)
{
    // The last marker in the text wins: with markers at 200 and 900 the block starts at 900, and
    // older crashes are not reported.
    qsizetype blockStart = -1;
    for (const char *marker : crashMarkers)
        blockStart = qMax(blockStart, text.lastIndexOf(marker));
    *found = blockStart >= 0;
    if (blockStart < 0)
        return QByteArray();

    qsizetype blockEnd = text.indexOf(endMarker, blockStart);
    // Without an end marker, as when the process stopped in mid-report, the block runs to the end
    // of the text.
    if (blockEnd < 0) {
        blockEnd = text.size();
    } else {
        blockEnd += endMarker.size();
        while (blockEnd < text.size() && (text.at(blockEnd) == '\r' || text.at(blockEnd) == '\n'))
            ++blockEnd;
    }

    // With fewer than 100 newlines before the block this stays 0, and the context reaches back to
    // the start of the text.
    qsizetype contextStart = 0;
    int newlines = 0;
    for (qsizetype i = blockStart - 1; i >= 0; --i) {
        if (text.at(i) == '\n' && ++newlines == contextLines) {
            contextStart = i + 1;
            break;
        }
    }
    // Extends the context back to the nearest run of equals signs before it, such as the rule of a
    // start banner. The preceding text can therefore be much longer than 100 lines.
    qsizetype banner = -1;
    if (contextStart > 0)
        banner = text.lastIndexOf("========", contextStart - 1);
    const qsizetype precedingStart = banner >= 0 ? banner : contextStart;

    QByteArray report = text.mid(blockStart, blockEnd - blockStart);
    report += '\n';
    report += text.mid(precedingStart, blockStart - precedingStart);
    return report;
}

CrashCut detectPreviousCrash(const QString &logPath)
{
    CrashCut cut;
    // The size is 0 for a missing file too, so a first run returns here with nothing found.
    const qint64 size = QFileInfo(logPath).size();
    if (size <= 0)
        return cut;
    QByteArray text;
    if (!readTail(logPath, size > logCutWindow ? size - logCutWindow : 0, &text))
        return cut;
    cut.report = crashReportFromLogText(text, &cut.found);
    if (!cut.found)
        return cut;
    cut.reportWritten = writeWhole(pendingCrashReportPath(logPath), cut.report);
    if (cut.reportWritten) {
        // Emptying the log also keeps the next start from finding the same crash again.
        QFile log(logPath);
        if (log.open(QIODevice::WriteOnly | QIODevice::Truncate))
            log.close();
    }
    return cut;
}

bool trimLogFile(const QString &logPath)
{
    const qint64 size = QFileInfo(logPath).size();
    if (size <= logTrimThreshold)
        return false;
    QByteArray tail;
    // The threshold check makes the offset positive: a 3 MiB log is read from 2.5 MiB on.
    if (!readTail(logPath, size - logTrimKeep, &tail))
        return false;
    return writeWhole(logPath, tail);
}

void writeStartBanner()
{
    char when[64];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    const QByteArray rule(40, '=');
    std::fprintf(stderr, "\n%s\nTESK5 %s started at %s\n%s\n", rule.constData(),
                 TESK::clientVersion().toUtf8().constData(), when, rule.constData());
    std::fflush(stderr);
}

void rotateMainLog()
{
    const char *path = getLogFilePath();
    if (!path[0])
        return;
    // Waiting bytes must be on disk first, or the size below would be too small.
    std::fflush(stderr);
    const QString log = QString::fromLocal8Bit(path);
    const QFileInfo info(log);
    if (!info.exists() || info.size() <= TESK::diagnosticLogMaxBytes())
        return;
    const QByteArray oldPart = QByteArray(path) + ".1";
    ::unlink(oldPart.constData());
    // Renaming does not move the open descriptor: stderr keeps writing to the renamed file until
    // attachStderrTo opens a new one.
    if (std::rename(path, oldPart.constData()) != 0) {
        attachStderrTo(path);
        return;
    }
    if (attachStderrTo(path)) {
        std::fprintf(stderr, "=== tesk5.log rotated (previous part: %s) ===\n", "tesk5.log.1");
        std::fflush(stderr);
        return;
    }
    // No fresh file could be opened, so the old part gets its name back and logging goes on there.
    std::rename(oldPart.constData(), path);
    attachStderrTo(path);
}

void writeHeartbeat()
{
    std::fprintf(stderr, "--- %s ---\n",
                 QDateTime::currentDateTime().toString(Qt::ISODate).toLocal8Bit().constData());
    // This also pushes out whatever other code left in the buffer, which limits how long output
    // can wait.
    std::fflush(stderr);
}
