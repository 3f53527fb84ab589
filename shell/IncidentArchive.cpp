/*
 * Detects that the last session did not end in order and saves the evidence. A marker file exists
 * while a session runs; if start-up still finds it, the logs are searched for telltale texts and
 * those with a hit are moved to pending-incident before a new marker is written. The check must
 * therefore come before this session writes its own marker. Separately, a saved crash report is
 * passed on as an incident once per content. The short forms fill in the standard paths, and the
 * forms with explicit paths do the work.
 */
#include "IncidentArchive.h"

#include "Incidents.h"
#include "MainLog.h"
#include "WorkingDirectory.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// The texts are compared byte by byte with case respected. The first must match the header that
// formatCrashHeader builds, for example "=== TESK5 CRASH: Signal 11 ===".
const QByteArrayList &incidentMarkers()
{
    static const QByteArrayList markers = {
        "=== TESK5 CRASH:", "Fatal:", "Critical1:", "Assertion failed", "stack overflow", "Segmentation fault",
        "Access violation", "Unhandled exception", "Update failed while replacing installed files", "[ERROR]",
        " qFatal(", "QFATAL", "terminated unexpectedly"};
    return markers;
}

// The list above without "Critical1:", "[ERROR]" and the failed-update text, so those do not get
// the main log archived.
const QByteArrayList &stderrIncidentMarkers()
{
    static const QByteArrayList markers = {
        "=== TESK5 CRASH:", "Fatal:", "Assertion failed", "stack overflow", "Segmentation fault",
        "Access violation", "Unhandled exception", " qFatal(", "QFATAL", "terminated unexpectedly"};
    return markers;
}

bool containsAny(const QString &path, const QByteArrayList &markers)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The whole file is held in memory for the search, so a text cannot be missed across a block
    // border.
    const QByteArray content = file.readAll();
    for (const QByteArray &marker : markers) {
        if (content.contains(marker))
            return true;
    }
    return false;
}

bool isNonEmptyFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile() && info.size() > 0;
}

} // namespace

QString incidentSessionMarkerPath()
{
    return TESK::getTemplateDir() + QStringLiteral("/session_active.marker");
}

bool fileContainsIncidentMarkers(const QString &path)
{
    return containsAny(path, incidentMarkers());
}

bool fileContainsStderrIncidentMarkers(const QString &path)
{
    return containsAny(path, stderrIncidentMarkers());
}

bool archiveIncidentFile(const QString &source, const QString &stamp, const QString &kind)
{
    return archiveIncidentFileIn(TESK::getTemplateDir(), source, stamp, kind);
}

bool archiveIncidentFileIn(const QString &templateDir, const QString &source, const QString &stamp,
                           const QString &kind)
{
    if (!isNonEmptyFile(source))
        return false;
    const QString dir = templateDir + QStringLiteral("/pending-incident");
    QDir().mkpath(dir);
    const QString target = dir + QLatin1Char('/') + kind + QLatin1Char('_') + stamp + QStringLiteral(".log");
    // QFile::copy refuses to overwrite, so an archive of the same kind and stamp is removed first.
    // If the directory could not be made, the copy fails and the source stays where it is.
    QFile::remove(target);
    if (!QFile::copy(source, target))
        return false;
    QFile::remove(source);
    return true;
}

void checkPreviousSession(const QString &mainLogPath)
{
    checkPreviousSessionIn(TESK::getTemplateDir(), mainLogPath);
}

void checkPreviousSessionIn(const QString &dir, const QString &mainLogPath)
{
    const QString marker = dir + QStringLiteral("/session_active.marker");
    // The marker is still there only if removeSessionMarker did not run or failed. Without it no
    // log is read, whatever the logs contain.
    if (QFileInfo::exists(marker)) {
        const struct
        {
            QString path;
            const char *kind;
        } logs[] = {{dir + QStringLiteral("/startup.log"), "startup"},
                    {dir + QStringLiteral("/update.log"), "update"},
                    {dir + QStringLiteral("/mdi.log"), "mdi"},
                    {dir + QStringLiteral("/logs/patchlog.log"), "patcher"}};
        bool triggered[4];
        bool any = isNonEmptyFile(pendingCrashReportPath(mainLogPath));
        for (int i = 0; i < 4; ++i) {
            triggered[i] = fileContainsIncidentMarkers(logs[i].path);
            any = any || triggered[i];
        }
        // Everything this session wrote so far must be in the file before it is copied.
        std::fflush(stderr);
        const bool mainLogTriggered = fileContainsStderrIncidentMarkers(mainLogPath);
        any = any || mainLogTriggered;
        if (any) {
            // One stamp is taken for the whole batch, so the files of one session can be matched
            // by name: "mdi" and "update" become mdi_<stamp>.log and update_<stamp>.log.
            const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
            for (int i = 0; i < 4; ++i) {
                if (triggered[i])
                    archiveIncidentFileIn(dir, logs[i].path, stamp, QString::fromLatin1(logs[i].kind));
            }
            // Standard error still writes into the archived file's old name: give it a fresh
            // log, so this session's lines and a later crash block are not lost.
            if (mainLogTriggered && archiveIncidentFileIn(dir, mainLogPath, stamp, QStringLiteral("stderr"))
                && attachStderrTo(mainLogPath.toLocal8Bit().constData()))
                writeStartBanner();
        }
        QFile::remove(marker);
    }
    writeSessionMarkerAt(marker);
}

void writeSessionMarker()
{
    writeSessionMarkerAt(incidentSessionMarkerPath());
}

// The time inside is only information; checkPreviousSessionIn looks at nothing but the file's
// existence.
void writeSessionMarkerAt(const QString &marker)
{
    QDir().mkpath(QFileInfo(marker).absolutePath());
    QFile file(marker);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8());
}

// This is what tells the next start that the session ended in order, so it belongs to a regular
// exit only.
void removeSessionMarker()
{
    QFile::remove(incidentSessionMarkerPath());
}

void uploadPendingCrashToCentral()
{
    uploadPendingCrashReport(QDir::homePath() + QStringLiteral("/.local/share/TESK5/logs/tesk5-pending-crashreport.txt"));
}

void uploadPendingCrashReport(const QString &reportPath)
{
    const QFileInfo info(reportPath);
    if (!info.exists() || !info.isFile() || info.size() <= 0)
        return;
    // A report of 1234 bytes changed at millisecond 5000 gets the signature "1234_5000". A new
    // crash report differs in size or time and is sent again.
    const QByteArray signature =
        QByteArray::number(info.size()) + '_' + QByteArray::number(info.lastModified().toMSecsSinceEpoch());
    const QString sentPath = reportPath + QStringLiteral(".centralsent");
    QFile sent(sentPath);
    if (sent.open(QIODevice::ReadOnly)) {
        const bool same = QString::fromUtf8(sent.readAll()).trimmed() == QString::fromUtf8(signature);
        // Closed here because the same object is opened again for writing at the end.
        sent.close();
        if (same)
            return;
    }
    QFile report(reportPath);
    if (!report.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    // At most 60000 bytes go into the incident; the rest of a longer report is left out. A report
    // of blanks only ends below without a signature.
    const QString text = QString::fromUtf8(report.read(60000)).trimmed();
    report.close();
    if (text.isEmpty())
        return;
    TESK::writeIncident(QStringLiteral("crash"), text);
    // The signature is written after the incident, so a stop in between repeats the report rather
    // than losing it. The same happens if this file cannot be written.
    if (sent.open(QIODevice::WriteOnly | QIODevice::Truncate))
        sent.write(signature);
}
