#include "SettingsFileWriter.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QHash>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>

namespace TESK {

namespace {

// Settings writes are short: one mutex for all of them serialises the threads of this
// process, the lock file only has to keep other processes out.
QMutex s_fileWriteMutex;

const int kLockTimeoutMs = 10000;
// A writer makes its lock file first and takes the flock on it a moment later; a lock file
// without a process id that is younger than this may be one in that moment.
const int kLockMakingMs = 2000;
// How often a writer waiting for the lock looks again whether the lock is dead.
const int kLockRetryMs = 250;

void failureLine(const char *caller, const QString &what, const QString &path, const QString &reason)
{
    std::fprintf(stderr, "%s: %s %s%s%s\n", caller, what.toUtf8().constData(), path.toUtf8().constData(),
                 reason.isEmpty() ? "" : ": ", reason.toUtf8().constData());
    std::fflush(stderr);
}

// Writes through a symbolic link land on its target, as QSettings and QSaveFile do.
QString resolvedTarget(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty())
            return target;
    }
    return info.absoluteFilePath();
}

// A writer killed between creating its lock file and writing its process id into it leaves
// an empty file, which QLockFile would count as held until it is old: every write in that time
// would wait and fail. A lock without a process id that nobody holds (the flock QLockFile
// takes on it) is removed once it is older than a writer takes to make it: one removed while
// its writer was making it let two programs replace the file, each with its own copy, and
// the keys of one were lost. One that cannot be read is removed too.
void removeDeadLock(const QString &lockPath)
{
    const QByteArray name = QFile::encodeName(lockPath);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            ::unlink(name.constData());
        return;
    }
    char head[32] = {};
    const ssize_t got = ::read(fd, head, sizeof head - 1);
    const qint64 pid = got > 0 ? QByteArray(head, int(got)).split('\n').value(0).trimmed().toLongLong() : 0;
    struct stat opened = {};
    struct stat named = {};
    const bool old = ::fstat(fd, &opened) == 0
                     && QDateTime::currentMSecsSinceEpoch()
                                - (qint64(opened.st_mtim.tv_sec) * 1000 + opened.st_mtim.tv_nsec / 1000000)
                            > kLockMakingMs;
    // The name may meanwhile be another writer's new lock: only the file looked at goes.
    if (pid <= 0 && old && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::stat(name.constData(), &named) == 0
        && named.st_ino == opened.st_ino && named.st_dev == opened.st_dev)
        ::unlink(name.constData());
    ::close(fd); // also drops the flock taken above
}

// The lock within the lock timeout. A dead lock shows as dead only once it is old enough, so
// it is looked at again while waiting.
bool takeLock(QLockFile &lock)
{
    const QDeadlineTimer deadline(kLockTimeoutMs);
    removeDeadLock(lock.fileName());
    while (!lock.tryLock(kLockRetryMs)) {
        if (deadline.hasExpired() || lock.error() != QLockFile::LockFailedError)
            return false;
        removeDeadLock(lock.fileName());
    }
    return true;
}

// The target's directory made and its lock file taken, or a line saying which failed.
bool lockTarget(QLockFile &lock, const QString &target, const char *caller)
{
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        failureLine(caller, QStringLiteral("cannot create the directory of"), target, QString());
        return false;
    }
    if (!takeLock(lock)) {
        failureLine(caller, QStringLiteral("cannot lock"), target, QString());
        return false;
    }
    return true;
}

bool writeAll(QFileDevice &file, const QByteArray &content)
{
    // QFileDevice reports a write cut short by a full disk only through these two results.
    return file.write(content) == content.size() && file.flush();
}

bool isEmptyValue(const QVariant &v)
{
    if (!v.isValid())
        return true;
    switch (v.typeId()) {
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return v.toString().isEmpty() && v.toList().isEmpty() && v.toMap().isEmpty();
    default:
        return false;
    }
}

// Plain values come back from an INI file as text, empty lists as invalid values.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a == b)
        return true;
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.toString() == b.toString();
    return isEmptyValue(a) && isEmptyValue(b);
}

bool readsBackAs(QSettings &written, const QString &scratchPath)
{
    // A path QSettings has never seen makes it parse the file afresh instead of answering
    // from the store it just wrote.
    const QString checkPath = scratchPath + QStringLiteral(".check");
    if (!QFile::link(scratchPath, checkPath) && !QFile::copy(scratchPath, checkPath))
        return false;
    bool same = true;
    {
        QSettings check(checkPath, QSettings::IniFormat);
        const QStringList keys = written.allKeys();
        if (check.status() != QSettings::NoError || check.allKeys() != keys) {
            same = false;
        } else {
            for (const QString &key : keys) {
                if (!sameValue(written.value(key), check.value(key))) {
                    same = false;
                    break;
                }
            }
        }
    }
    QFile::remove(checkPath);
    return same;
}

// QSettings keeps parsed files by size and modification time. Rewrites of the same size
// within one tick of the file-system clock would look unchanged, and every reader in this
// process would go on seeing the old values; so each file this process rewrites gets a time
// later than the one it had from the previous rewrite. Called with s_fileWriteMutex held.
void keepModificationTimeRising(const QString &target)
{
    static QHash<QString, QDateTime> lastStamp;
    QDateTime stamp = QFileInfo(target).lastModified();
    const auto previous = lastStamp.constFind(target);
    if (previous != lastStamp.constEnd() && stamp <= *previous) {
        stamp = previous->addMSecs(1);
        QFile replaced(target);
        if (!replaced.open(QIODevice::ReadWrite)
            || !replaced.setFileTime(stamp, QFileDevice::FileModificationTime))
            return;
    }
    lastStamp.insert(target, stamp);
}

} // namespace

bool updateIniFile(const QString &path, const char *caller, const std::function<bool(QSettings &)> &edit)
{
    QMutexLocker locker(&s_fileWriteMutex);
    const QString target = resolvedTarget(path);
    QLockFile lock(target + QStringLiteral(".lock"));
    if (!lockTarget(lock, target, caller))
        return false;
    const QFileInfo targetInfo(target);

    QByteArray original;
    const bool existed = targetInfo.exists();
    if (existed) {
        QFile file(target);
        if (!file.open(QIODevice::ReadOnly)) {
            failureLine(caller, QStringLiteral("cannot read"), target, file.errorString());
            return false;
        }
        original = file.readAll();
    }

    QTemporaryFile scratch(target + QStringLiteral(".XXXXXX"));
    if (!scratch.open() || !writeAll(scratch, original)) {
        failureLine(caller, QStringLiteral("cannot write"), target, scratch.errorString());
        return false;
    }
    scratch.close();
    const QString scratchPath = scratch.fileName();

    {
        QSettings store(scratchPath, QSettings::IniFormat);
        if (!edit(store))
            return true;
        store.sync();
        if (store.status() == QSettings::AccessError || !readsBackAs(store, scratchPath)) {
            failureLine(caller, QStringLiteral("cannot write"), target,
                        QStringLiteral("the new file did not read back complete (disk full?)"));
            return false;
        }
    }

    // QSettings' own sync has flushed the scratch file to the disk already.
    QFile::setPermissions(scratchPath, existed ? targetInfo.permissions()
                                               : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (std::rename(QFile::encodeName(scratchPath).constData(), QFile::encodeName(target).constData()) != 0) {
        failureLine(caller, QStringLiteral("cannot replace"), target, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    scratch.setAutoRemove(false);
    keepModificationTimeRising(target);
    return true;
}

bool replaceFileContent(const QString &path, const QByteArray &content, const char *caller)
{
    QMutexLocker locker(&s_fileWriteMutex);
    const QString target = resolvedTarget(path);
    QLockFile lock(target + QStringLiteral(".lock"));
    if (!lockTarget(lock, target, caller))
        return false;
    QSaveFile file(target);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        failureLine(caller, QStringLiteral("cannot write"), target, file.errorString());
        return false;
    }
    if (!writeAll(file, content)) {
        file.cancelWriting();
        failureLine(caller, QStringLiteral("cannot write"), target,
                    QStringLiteral("only part of %1 bytes written (disk full?)").arg(content.size()));
        return false;
    }
    if (!file.commit()) {
        failureLine(caller, QStringLiteral("cannot replace"), target, file.errorString());
        return false;
    }
    return true;
}

std::unique_ptr<QSettings> readIniContent(const QString &path, const QByteArray &content, const char *caller)
{
    QMutexLocker locker(&s_fileWriteMutex);
    const QString target = resolvedTarget(path);
    QLockFile lock(target + QStringLiteral(".lock"));
    if (!lockTarget(lock, target, caller))
        return nullptr;
    QTemporaryFile scratch(target + QStringLiteral(".XXXXXX"));
    if (!scratch.open() || !writeAll(scratch, content)) {
        failureLine(caller, QStringLiteral("cannot write a copy beside"), target, scratch.errorString());
        return nullptr;
    }
    scratch.close();
    // The store reads its file when it is made and keeps what it read; a store only read
    // never writes it back. The scratch file goes before the lock.
    return std::make_unique<QSettings>(scratch.fileName(), QSettings::IniFormat);
}

namespace {

// Whether `text` begins with a dot and six letters or digits, the suffix QTemporaryFile and
// QSaveFile give their scratch files.
bool startsWithScratchSuffix(QStringView text)
{
    if (text.size() < 7 || text.at(0) != u'.')
        return false;
    for (const QChar c : text.mid(1, 6)) {
        const char16_t u = c.unicode();
        if (!((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')))
            return false;
    }
    return true;
}

// Scratch names are the file name and a scratch suffix (QTemporaryFile, QSaveFile), or the
// file name and ".incoming", where earlier versions wrote the server's copy to merge; the
// read-back check adds ".check"; QSettings' sync of the scratch file leaves its own ".lock"
// and, killed in the middle, its own save file (a second scratch suffix). Matched by hand:
// the one regular expression of an idle client paged in the whole expression engine and its
// compiled code.
bool isScratchName(QStringView name, QStringView fileName)
{
    if (!name.startsWith(fileName))
        return false;
    if (name.mid(fileName.size()) == u".incoming")
        return true;
    if (!startsWithScratchSuffix(name.mid(fileName.size())))
        return false;
    QStringView rest = name.mid(fileName.size() + 7);
    if (rest.size() == 7 && startsWithScratchSuffix(rest))
        return true;
    if (rest.startsWith(u".check"))
        rest = rest.mid(6);
    return rest.isEmpty() || rest == u".lock";
}

} // namespace

int removeScratchFiles(const QString &path)
{
    QMutexLocker locker(&s_fileWriteMutex);
    const QString target = resolvedTarget(path);
    const QFileInfo info(target);
    if (!info.dir().exists())
        return 0;
    // Under the lock no writer of this or another process has a scratch file open.
    QLockFile lock(target + QStringLiteral(".lock"));
    if (!takeLock(lock))
        return 0;
    int removed = 0;
    const QStringList names = info.dir().entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (isScratchName(name, info.fileName()) && QFile::remove(info.dir().filePath(name)))
            ++removed;
    }
    return removed;
}

} // namespace TESK
