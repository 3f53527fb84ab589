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

#include <cstdio>
#include <cstdlib>

namespace TESK {

QAtomicInt s_fatalDialogPending(0);

qint64 diagnosticLogMaxBytes()
{
    return 8388608;
}

QByteArray diagnosticLogLine(const QString &text)
{
    // The ISO stamp written by hand: QDateTime::toString cost ten times the rest of a line, and
    // every window writes a dozen.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate day = now.date();
    const QTime time = now.time();
    char stamp[48];
    const int length = std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02dT%02d:%02d:%02d.%03d] ", day.year(),
                                     day.month(), day.day(), time.hour(), time.minute(), time.second(), time.msec());
    QByteArray line(stamp, qBound(0, length, int(sizeof stamp) - 1));
    line += text.toUtf8();
    line += '\n';
    return line;
}

void appendDiagnosticLogIn(const QString &dirPath, const QString &fileName, const QString &text)
{
    const QString path = dirPath + QLatin1Char('/') + fileName;
    {
        // Two threads rotating the same file at once would throw away the old generation.
        static QMutex rotation;
        QMutexLocker lock(&rotation);
        const QFileInfo info(path);
        if (info.exists() && info.size() > diagnosticLogMaxBytes()) {
            // One old generation only; when the move fails we keep writing to the big file.
            const QString old = path + QLatin1String(".1");
            QFile::remove(old);
            QFile::rename(path, old);
        }
    }

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        qCDebug(lcFoundation).noquote() << "cannot open diagnostic log file:" << path;
        return;
    }
    // One write per line, so that lines of different threads never interleave.
    file.write(diagnosticLogLine(text));
    file.close();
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
