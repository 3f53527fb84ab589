/*
 * Reads memory and thread figures from Linux's /proc and searches a process's memory for a byte
 * string. The plain figures go through statusField(), which picks one line of the status file.
 * Both search functions pass a callback to scanProcessMemory(), which walks the mappings and reads
 * them in chunks; one counts the hits, the other describes them.
 */
#include "ProcessMemory.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstring>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// The name includes its colon: for "VmRSS:", a line with "1234 kB" after it gives 1234. A process
// that is gone or a field that is absent gives -1.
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

qint64 privateKiB(qint64 pid)
{
    QFile rollup(pid > 0 ? QStringLiteral("/proc/%1/smaps_rollup").arg(pid) : QStringLiteral("/proc/self/smaps_rollup"));
    if (!rollup.open(QIODevice::ReadOnly))
        return -1;
    qint64 kib = 0;
    // Adds up the lines with this prefix: Private_Clean of 12 kB and Private_Dirty of 30 kB give
    // 42.
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        if (line.startsWith("Private_"))
            kib += line.simplified().split(' ').value(1).toLongLong();
    }
    return kib;
}

qint64 threadCount(qint64 pid)
{
    return statusField(pid, "Threads:");
}

void resetPeakResidentKiB()
{
    // Writing 5 makes the kernel set VmHWM back to the current resident size. If the file cannot
    // be opened, the old peak stays.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

qint64 heapInUseBytes()
{
#ifdef __GLIBC__
    // mallinfo2 counts in size_t, where the int fields of mallinfo would wrap on large heaps.
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks);
#else
    return -1;
#endif
}

namespace {

// Calls `found(address, window, offset)` for each occurrence of `needle` in the memory
// countInProcessMemory() reads; false when nothing could be read.
template <typename Found>
bool scanProcessMemory(qint64 pid, const QByteArray &needle, Found found)
{
    // Unlike the figures above, 0 does not stand for this process here; a real pid is needed.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QFile memory(QStringLiteral("/proc/%1/mem").arg(pid));
    if (needle.isEmpty() || !maps.open(QIODevice::ReadOnly) || !memory.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    constexpr qint64 chunk = 1 << 20;
    QByteArray window;
    bool readAny = false;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        // "start-end perms offset dev inode [path]"
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Needs the fields up to the inode and a readable mapping; the path may be absent.
        if (fields.size() < 5 || fields.at(1).size() < 4 || fields.at(1).at(0) != 'r')
            continue;
        const QByteArray path = fields.value(5);
        const bool writable = fields.at(1).at(1) == 'w';
        // Inode 0 means that no file backs the mapping. Read-only file mappings are left out,
        // while writable ones stay in, as they hold program data.
        if (path == "[vvar]" || path == "[vsyscall]" || (!writable && fields.at(4) != "0"))
            continue;
        const QList<QByteArray> range = fields.at(0).split('-');
        bool okStart = false;
        bool okEnd = false;
        const qint64 start = range.value(0).toLongLong(&okStart, 16);
        const qint64 end = range.value(1).toLongLong(&okEnd, 16);
        if (!okStart || !okEnd || end <= start)
            continue;
        // Overlapping reads: a match across two chunks is counted once, in the later one. The
        // chunk is read behind the last bytes of the one before, in one buffer for the mapping.
        // memmem: the needles here are UTF-16 too, whose zero bytes made QByteArray's search
        // crawl through the zero pages that most of this memory is.
        qsizetype carry = 0;
        // With a needle of 4 bytes, 3 are carried over. A match starting 2 bytes before the end of
        // the first chunk is incomplete there, and turns up at offset 1 of the next window, whose
        // start address is at - 3.
        for (qint64 at = start; at < end; at += chunk) {
            if (!memory.seek(at))
                break;
            window.resize(carry + qMin(chunk, end - at));
            const qint64 got = memory.read(window.data() + carry, window.size() - carry);
            if (got <= 0)
                break;
            window.resize(carry + got);
            readAny = true;
            const qint64 windowStart = at - carry;
            for (const char *from = window.constData(), *const last = window.constData() + window.size();;) {
                const void *hit = memmem(from, size_t(last - from), needle.constData(), size_t(needle.size()));
                if (!hit)
                    break;
                const qsizetype offset = static_cast<const char *>(hit) - window.constData();
                found(windowStart + offset, line, window, offset);
                // Moves on by one byte, not by the needle's length, so overlapping matches count
                // too: "aa" is found twice in "aaa".
                from = window.constData() + offset + 1;
            }
            // One byte less than the needle, so the carried bytes can never hold a whole match and
            // count it again.
            carry = qMin<qsizetype>(needle.size() - 1, window.size());
            memmove(window.data(), window.constData() + window.size() - carry, size_t(carry));
        }
    }
    return readAny;
}

} // namespace

qint64 countInProcessMemory(qint64 pid, const QByteArray &needle)
{
    qint64 count = 0;
    const bool read = scanProcessMemory(pid, needle, [&count](qint64, const QByteArray &, const QByteArray &, qsizetype) {
        ++count;
    });
    // Separates memory read without a hit (0) from memory that could not be read (-1).
    return read ? count : -1;
}

QString placesInProcessMemory(qint64 pid, const QByteArray &needle)
{
    QStringList places;
    // The scan's result is not used, so unreadable memory gives an empty text as well;
    // countInProcessMemory() tells the two cases apart.
    scanProcessMemory(pid, needle, [&](qint64 address, const QByteArray &mapping, const QByteArray &window, qsizetype hit) {
        // The bytes around it, the needle itself masked: what a heap block's owner wrote there.
        constexpr qsizetype before = 64;
        constexpr qsizetype after = 64;
        // A hit near the window's start has fewer bytes before it: at offset 10, from is 0 and 10
        // bytes are shown. The needle then begins at hit - from in the excerpt.
        const qsizetype from = qMax<qsizetype>(0, hit - before);
        QByteArray around = window.mid(from, hit - from + needle.size() + after);
        for (qsizetype i = 0; i < needle.size(); ++i)
            around[hit - from + i] = '*';
        QString shown;
        for (const char c : around)
            shown += (c >= 0x20 && c < 0x7f) ? QChar::fromLatin1(c) : QChar(u'.');
        // All four strings go into one arg() call, so a "%1" found in the memory is not taken for
        // a placeholder.
        places.append(QStringLiteral("0x%1 in %2\n  %3\n  %4")
                          .arg(QString::number(address, 16), QString::fromLatin1(mapping.simplified()), shown,
                               QString::fromLatin1(window.mid(from, hit - from).toHex(' '))));
    });
    return places.join(QLatin1Char('\n'));
}
