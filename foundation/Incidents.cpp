/*
 * Turns an abnormal situation into a report file and a JSON post. writeIncident() stores the text
 * first and only then calls reportIncidentToServer(), which moves itself to the GUI thread, reads
 * the intake configuration, wraps the text with incidentPayload() and leaves the rest to a
 * self-deleting IncidentPoster. The payload draws on process-wide state: user and server from
 * setIncidentSession(), the start time from markAppStart() and the cached checksum from
 * incidentBuildId().
 */
#include "Incidents.h"

#include "IncidentPoster.h"
#include "TeskVersion.h"
#include "WorkingDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSysInfo>
#include <QThread>

#include <cstdio>

namespace TESK {

QMutex s_incidentSessionMutex;
QString s_incidentUser;
QString s_incidentServer;
QDateTime g_appStartTime;

QString clientVersion()
{
    return QStringLiteral(TESK_CLIENT_VERSION);
}

QString pendingIncidentDir()
{
    const QString dir = getTemplateDir() + QStringLiteral("/pending-incident");
    QDir().mkpath(dir);
    return dir;
}

QString cleanIncidentKind(const QString &kind)
{
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9]"));
    QString clean = kind;
    clean.remove(other);
    // For example "Crash: UI 2" becomes "CrashUI2", which keeps separators and blanks out of the
    // file name.
    return clean.isEmpty() ? QStringLiteral("incident") : clean;
}

QString writeIncidentIn(const QString &dirPath, const QString &kind, const QString &text)
{
    QDir().mkpath(dirPath);
    const QString name = QStringLiteral("%1_%2.log")
                             .arg(cleanIncidentKind(kind),
                                  QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")));
    const QString path = dirPath + QLatin1Char('/') + name;

    // The upload takes files from this directory at any moment: never leave half a report.
    QSaveFile file(path);
    // QSaveFile writes a temporary file and renames it in commit(); after a failed open or write
    // commit() is not reached and the target name stays untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        std::fprintf(stderr, "[INCIDENT] cannot write %s\n", qPrintable(path));
        std::fflush(stderr);
        return QString();
    }
    std::fprintf(stderr, "[INCIDENT] wrote %s\n", qPrintable(path));
    std::fflush(stderr);
    return path;
}

void writeIncident(const QString &kind, const QString &text)
{
    if (writeIncidentIn(pendingIncidentDir(), kind, text).isEmpty())
        return;
    reportIncidentToServer(cleanIncidentKind(kind), text);
}

void reportIncidentToServer(const QString &kind, const QString &text)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application there is no event loop to carry a post; the file stays pending.
    if (!app)
        return;
    // The post needs the GUI thread's event loop, so another thread queues this same function
    // there. The lambda holds its own copies because the caller's strings may be gone when it
    // runs.
    if (QThread::currentThread() != app->thread()) {
        const QString kindCopy = kind;
        const QString textCopy = text;
        QMetaObject::invokeMethod(
            app, [kindCopy, textCopy] { reportIncidentToServer(kindCopy, textCopy); },
            Qt::QueuedConnection);
        return;
    }

    const IncidentIntakeConfig config = incidentIntakeConfig();
    if (config.baseUrls.isEmpty())
        return;
    const QByteArray body = QJsonDocument(incidentPayload(kind, text)).toJson(QJsonDocument::Compact);
    auto *poster = new IncidentPoster(body, config.token, config.baseUrls);
    poster->postNext();
}

QJsonObject incidentPayload(const QString &kind, const QString &detail)
{
    const QDateTime now = QDateTime::currentDateTime();
    QJsonObject o;
    o.insert(QStringLiteral("kind"), kind);
    o.insert(QStringLiteral("pcName"), QSysInfo::machineHostName());
    o.insert(QStringLiteral("version"), clientVersion());
    o.insert(QStringLiteral("ts"), now.toString(Qt::ISODate));
    {
        // Both values are read under one lock, so they match each other even while
        // setIncidentSession() runs.
        QMutexLocker lock(&s_incidentSessionMutex);
        o.insert(QStringLiteral("user"), s_incidentUser);
        o.insert(QStringLiteral("server"), s_incidentServer);
    }
    o.insert(QStringLiteral("qt_version"), QString::fromLatin1(qVersion()));
    o.insert(QStringLiteral("qt_build"), QStringLiteral(QT_VERSION_STR));
    o.insert(QStringLiteral("platform"), QSysInfo::prettyProductName());
    o.insert(QStringLiteral("arch"), QSysInfo::currentCpuArchitecture());
    o.insert(QStringLiteral("build_id"), incidentBuildId());
    o.insert(QStringLiteral("install_dir"), QCoreApplication::instance() ? applicationDir() : QString());
    if (g_appStartTime.isValid())
        o.insert(QStringLiteral("session_age_s"), g_appStartTime.secsTo(now));
    // A detail of 60005 characters is sent as its first 60000 plus the marker, so the field can
    // slightly exceed the limit.
    o.insert(QStringLiteral("detail"),
             detail.size() > incidentDetailMaxChars
                 ? detail.left(incidentDetailMaxChars) + QStringLiteral("\n...[truncated]")
                 : detail);
    return o;
}

QString incidentBuildId()
{
    // The program's directory is known only once the application exists.
    if (!QCoreApplication::instance())
        return QString();
    // Initialised once, behind the check above: a call made too early returns empty without fixing
    // that empty value for the rest of the process.
    static const QString cached =
        readVersionsXml(applicationDir() + QStringLiteral("/versions.xml"))
            .value(QStringLiteral("TESK_CHECKSUM"));
    return cached;
}

void setIncidentSession(const QString &user, const QString &server)
{
    QMutexLocker lock(&s_incidentSessionMutex);
    if (!user.isEmpty())
        s_incidentUser = user;
    if (!server.isEmpty())
        s_incidentServer = server;
}

void markAppStart()
{
    g_appStartTime = QDateTime::currentDateTime();
    // The result is not needed: once the application exists, the call fills the cache, so reports
    // carry the checksum read at start even if versions.xml is replaced later.
    incidentBuildId();
}

} // namespace TESK
