#include "XDoTool.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

namespace XDoTool {

bool run(const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

namespace {

// One look at the desktop; false when a window went while it was asked, and the answer is not whole.
bool visibleWindows(qint64 pid, const QString &title, QByteArrayList *matching)
{
    // A top-level window is a child of the root or of its window manager's frame: below that lie
    // only the frame's and the client's own subwindows (hundreds of them), which the search
    // would otherwise ask one by one for their state, process and name on every poll.
    // The search also matches windows whose title only was that once, so each one found is
    // asked for its title now, in the same run: each window's geometry in six lines, the first
    // its id, then the titles in the same order.
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--maxdepth"), QStringLiteral("2"),
                  QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid),
                  QStringLiteral("--name"), QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$'),
                  QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QStringLiteral("%@"),
                  QStringLiteral("getwindowname"), QStringLiteral("%@")});
    if (!search.waitForFinished(5000) || search.exitStatus() != QProcess::NormalExit)
        return false;
    QByteArray found = search.readAllStandardOutput();
    if (found.isEmpty())
        return true; // none (the search's status is 1 then)
    if (search.exitCode() != 0)
        return false;
    if (found.endsWith('\n'))
        found.chop(1);
    const QByteArrayList lines = found.split('\n');
    const qsizetype count = lines.size() / 7;
    if (lines.size() != 7 * count)
        return false;
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArray &id = lines.at(6 * i);
        if (!id.startsWith("WINDOW="))
            return false;
        // Only the line feed is xdotool's: a title may begin or end with a space (" ").
        if (QString::fromUtf8(lines.at(6 * count + i)) == title)
            *matching << id.mid(7);
    }
    return true;
}

} // namespace

QByteArrayList windows(qint64 pid, const QString &title)
{
    QByteArrayList matching;
    QDeadlineTimer deadline(10000);
    while (!visibleWindows(pid, title, &matching) && !deadline.hasExpired())
        matching.clear();
    // The search answers in stacking order, and a window the client raised late under load
    // stands above a newer one; a client's window ids grow as it makes windows.
    std::sort(matching.begin(), matching.end(),
              [](const QByteArray &a, const QByteArray &b) { return a.toULongLong() < b.toULongLong(); });
    return matching;
}

QByteArray waitForWindow(qint64 pid, const QString &title, int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const QByteArrayList found = windows(pid, title);
        if (found.size() >= count)
            return found.last();
        QTest::qWait(100);
    }
    return QByteArray();
}

bool activate(qint64 pid, const QString &title, int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    qsizetype seen = 0;
    while (!deadline.hasExpired()) {
        const QByteArrayList found = windows(pid, title);
        seen = found.size();
        // --sync waits for good when the client takes the activation back before xdotool looks
        // (a module container brings itself to the front again for a second after a window joins
        // it); asked again then, within the deadline. The request went out at once, so stopping
        // the wait loses nothing, and a window manager slower than that finds it already active
        // when asked again.
        if (found.size() >= count
            && run({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::fromLatin1(found.last())}, 500))
            return true;
        QTest::qWait(100);
    }
    // A window that never came and one the window manager would not activate fail alike here.
    QProcess active;
    active.start(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")});
    active.waitForFinished(5000);
    qWarning("window '%s' not activated: %lld of %d found, the active window is '%s'", qPrintable(title),
             static_cast<long long>(seen), count, active.readAllStandardOutput().trimmed().constData());
    return false;
}

bool waitUntilGone(qint64 pid, const QString &title, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (windows(pid, title).isEmpty())
            return true;
        QTest::qWait(100);
    }
    return false;
}

bool key(const QString &keys)
{
    return run({QStringLiteral("key"), keys});
}

} // namespace XDoTool
