#include "ProcessMemory.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

qint64 statusField(qint64 pid, const QByteArray &name)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

qint64 residentKiB()
{
    return residentKiB(0);
}

qint64 residentKiB(qint64 pid)
{
    return statusField(pid, "VmRSS:");
}

qint64 peakResidentKiB()
{
    return peakResidentKiB(0);
}

qint64 peakResidentKiB(qint64 pid)
{
    return statusField(pid, "VmHWM:");
}

qint64 threadCount(qint64 pid)
{
    return statusField(pid, "Threads:");
}

void resetPeakResidentKiB()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

qint64 heapInUseBytes()
{
#ifdef __GLIBC__
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks);
#else
    return -1;
#endif
}
