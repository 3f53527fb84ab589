/*
 * Finds the program's directories, keeps the lock file that tells another program an update is
 * running, and reads version entries from an XML file. Paths start from applicationDir, which a
 * caller can override; templateDirFor derives the working directory from it, and the lock lies
 * there by default. The lock holds a process id and a time, by which isUpdateInProgress tells a
 * live update from a leftover, deleting the leftover as it answers.
 */
#include "WorkingDirectory.h"
#include "LogCategories.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <climits>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace TESK {

namespace {
QString s_applicationDir;
}

QString applicationDir()
{
    if (!s_applicationDir.isEmpty())
        return s_applicationDir;
    // Before the application object exists only the kernel knows where the program lives.
    return QCoreApplication::instance()
               ? QCoreApplication::applicationDirPath()
               : QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

void setApplicationDir(const QString &path)
{
    // An empty path drops the override, so applicationDir looks the directory up again.
    s_applicationDir = path.isEmpty() ? QString() : QDir(path).absolutePath();
}

QString clientDirFor(const QString &programDirPath)
{
    QDir dir(programDirPath);
    // "/opt/x/patcher" gives "/opt/x"; a directory of another name is its own client directory.
    if (dir.dirName() == QLatin1String("patcher") && dir.cdUp())
        return dir.absolutePath();
    return QDir(programDirPath).absolutePath();
}

QString templateDirFor(const QString &programDirPath)
{
    QDir dir(programDirPath);
    dir.cdUp();
    const QString parent = dir.absolutePath();
    // The text may stand anywhere in the parent path: "/tmp/x/bin" gives "/tmp/x", while
    // "/opt/x/bin" gives "/opt/x/tmp", created when absent.
    if (parent.contains(QLatin1String("tmp")))
        return parent;
    if (!dir.exists(QStringLiteral("tmp")))
        dir.mkdir(QStringLiteral("tmp"));
    // Fails when the directory could not be made; the parent then serves instead.
    if (!dir.cd(QStringLiteral("tmp")))
        return parent;
    return dir.absolutePath();
}

QString getTemplateDir()
{
    return templateDirFor(applicationDir());
}

QString updateLockPath()
{
    return getTemplateDir() + QStringLiteral("/update.lock");
}

void writeUpdateLock(const QString &lockPath)
{
    // Written whole or not at all: the other program must never read half a lock.
    QSaveFile file(lockPath);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QByteArray content = QByteArray::number(qint64(::getpid())) + ' '
                               + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    file.write(content);
    // The text reaches lockPath only here; if writing or committing fails, an earlier lock stays
    // as it was.
    file.commit();
}

void writeUpdateLock()
{
    writeUpdateLock(updateLockPath());
}

static bool processIsGone(qint64 pid)
{
    // kill takes 0 and negative ids as process groups, and an id above INT_MAX does not fit pid_t.
    // Such an id counts as not gone, which leaves the decision to the lock's age.
    if (pid <= 0 || pid > INT_MAX)
        return false;
    // A process we may not signal still exists.
    return ::kill(pid_t(pid), 0) != 0 && errno != EPERM;
}

bool isUpdateInProgress(const QString &lockPath)
{
    QFile file(lockPath);
    if (!file.exists())
        return false;

    QByteArray content;
    if (file.open(QIODevice::ReadOnly))
        content = file.readAll();
    file.close();
    const QList<QByteArray> fields = content.trimmed().simplified().split(' ');

    qint64 when = 0;
    if (fields.size() >= 2) {
        const qint64 pid = fields.at(0).toLongLong();
        if (processIsGone(pid)) {
            QFile::remove(lockPath);
            return false;
        }
        when = fields.at(1).toLongLong();
    } else if (fields.size() == 1) {
        when = fields.at(0).toLongLong();
    }

    // A time far in the future is as garbled as no time: it would lock the client out.
    const qint64 age = QDateTime::currentMSecsSinceEpoch() - when;
    // An empty, unreadable or non-numeric lock leaves the time at 0 and is removed like a stale
    // one.
    if (when > 0 && age < updateLockStaleMs && -age < updateLockStaleMs)
        return true;
    QFile::remove(lockPath);
    return false;
}

bool isUpdateInProgress()
{
    return isUpdateInProgress(updateLockPath());
}

void clearUpdateLock(const QString &lockPath)
{
    QFile::remove(lockPath);
}

void clearUpdateLock()
{
    clearUpdateLock(updateLockPath());
}

QString platformUpdateFile()
{
    return QStringLiteral("tesk5update_linux.xml");
}

QHash<QString, QString> readVersionsXml(QString path)
{
    QHash<QString, QString> result;
    QFile file(path);
    QDomDocument doc;
    // A broken file may leave a partial tree behind: treat it as no file at all.
    if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file))
        return result;

    // The flat form keeps the entries directly under the document element.
    const QDomElement root = doc.documentElement();
    // A TESK_VERSION directly under the root marks the flat form; otherwise the first LINUX
    // element at any depth is used. With neither, section is null, the loop does not run and the
    // result is empty.
    const QDomElement section = root.firstChildElement(QStringLiteral("TESK_VERSION")).isNull()
                                    ? doc.elementsByTagName(QStringLiteral("LINUX")).item(0).toElement()
                                    : root;
    for (QDomNode node = section.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement element = node.toElement();
        if (element.isNull())
            continue;
        // A tag that occurs twice keeps its last text.
        result.insert(element.tagName(), element.text());
        qCDebug(lcFoundation).noquote() << QStringLiteral("key: ") + element.tagName()
                                  + QStringLiteral(" - value: ") + element.text();
    }
    return result;
}

} // namespace TESK
