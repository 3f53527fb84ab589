/*
 * Collects recent protocol messages in a bounded list shared by all threads under g_mtx. record()
 * shortens a message with prepare(), folds it into a recent equal entry or appends it, and drops
 * the oldest entries beyond the limit; dump() formats what is left, oldest first.
 */
#include "ProtocolTrace.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QDateTime>
#include <QTime>

namespace {

// Stamps are milliseconds since the epoch, formatted only when the ring is dumped: taking the
// local time of day per record made Qt check the time zone on every command.
struct Entry
{
    qint64 firstSeen;
    qint64 lastSeen;
    QString line;
    int count;
};

QString timeOfDay(qint64 msecsSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch).time().toString(QStringLiteral("HH:mm:ss.zzz"));
}

QList<Entry> g_ring;
QMutex g_mtx;

constexpr int cutChars = 1000;
constexpr int shortChars = 200;

} // namespace

QString ProtocolTrace::prepare(QString const &text)
{
    const bool cut = text.size() > cutChars;
    // Cutting comes first, so simplified() handles at most 1000 characters of a huge message. If
    // 1500 characters are cut and then shrink to 50, the "..." still marks the loss.
    QString message = (cut ? text.left(cutChars) : text).simplified();
    if (message.size() > shortChars)
        message = message.left(shortChars) + QLatin1String("...");
    else if (cut)
        message += QLatin1String("...");
    return message;
}

void ProtocolTrace::record(char direction, QString const &text)
{
    const qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    const QString line = QChar::fromLatin1(direction) + QLatin1Char(' ') + prepare(text);

    QMutexLocker lock(&g_mtx);
    // With 20 entries and a window of 8, indices 19 down to 12 are compared.
    const int oldest = qMax(0, int(g_ring.size()) - foldWindow);
    for (int i = int(g_ring.size()) - 1; i >= oldest; --i) {
        Entry &entry = g_ring[i];
        if (entry.line == line) {
            // A folded repeat leaves the entry at the place where it first appeared; only its
            // count and last stamp change.
            ++entry.count;
            entry.lastSeen = stamp;
            return;
        }
    }
    g_ring.append(Entry{stamp, stamp, line, 1});
    while (g_ring.size() > maxEntries)
        g_ring.removeFirst();
}

QString ProtocolTrace::dump()
{
    QMutexLocker lock(&g_mtx);
    if (g_ring.isEmpty())
        return QStringLiteral("(no protocol trace captured)");
    QStringList lines;
    lines.reserve(g_ring.size());
    for (const Entry &entry : qAsConst(g_ring)) {
        QString text = timeOfDay(entry.firstSeen) + QLatin1Char(' ') + entry.line;
        if (entry.count > 1)
            text += QStringLiteral("   (x%1, last %2)").arg(entry.count).arg(timeOfDay(entry.lastSeen));
        lines.append(text);
    }
    return lines.join(QLatin1Char('\n'));
}

void ProtocolTrace::clear()
{
    QMutexLocker lock(&g_mtx);
    g_ring.clear();
}
