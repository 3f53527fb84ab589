/*
 * Answers questions about core dumps from /proc and raises a child's core size limit before its
 * program runs. The functions share no state, and a /proc file that cannot be opened gives -2 or
 * an empty list.
 */
#include "CoreFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>

#include <sys/resource.h>
#include <unistd.h>

qint64 coreSoftLimit(qint64 pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return -2;
    const QByteArray label = "Max core file size";
    for (const QByteArray &line : limits.readAll().split('\n')) {
        if (!line.startsWith(label))
            continue;
        // For "Max core file size   0   unlimited   bytes" the first word after the label is the
        // soft limit, here 0.
        const QByteArray soft = line.mid(label.size()).simplified().split(' ').value(0);
        if (soft == "unlimited")
            return -1;
        bool ok = false;
        const qint64 value = soft.toLongLong(&ok);
        return ok ? value : -2;
    }
    return -2;
}

QStringList coreFiles(const QString &cwd)
{
    QFile file(QStringLiteral("/proc/sys/kernel/core_pattern"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString pattern = QString::fromLocal8Bit(file.readAll()).trimmed();
    if (pattern.isEmpty() || pattern.startsWith(QLatin1Char('|')))
        return {};
    const QFileInfo where(QDir(cwd), pattern);
    // With cwd /tmp/a the pattern "core.%p" gives the folder /tmp/a and the prefix "core."; an
    // absolute pattern ignores cwd.
    const QString prefix = where.fileName().section(QLatin1Char('%'), 0, 0);
    if (prefix.isEmpty())
        return {};
    return QDir(where.absolutePath()).entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
}

void allowCoreDumps(QProcess &process)
{
    process.setChildProcessModifier([] {
        rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
        // Raising the hard limit takes privilege. Where that is refused, the soft limit still goes
        // up to the present hard limit.
        if (setrlimit(RLIMIT_CORE, &limit) != 0 && getrlimit(RLIMIT_CORE, &limit) == 0) {
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_CORE, &limit);
        }
    });
}

bool coreDumpsPossible()
{
    rlimit limit{};
    return geteuid() == 0 || (getrlimit(RLIMIT_CORE, &limit) == 0 && limit.rlim_max != 0);
}
