#include "XDoTool.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace XDoTool {

bool run(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QByteArrayList windows(qint64 pid, const QString &title)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                  QString::number(pid), QStringLiteral("--name"),
                  QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')});
    search.waitForFinished(5000);
    const QByteArray found = search.readAllStandardOutput().trimmed();
    // The search also matches windows whose title only was that once: ask each for its title now.
    QByteArrayList matching;
    for (const QByteArray &window : found.isEmpty() ? QByteArrayList() : found.split('\n')) {
        QProcess name;
        name.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), QString::fromLatin1(window)});
        name.waitForFinished(5000);
        // Only the line feed is xdotool's: a title may begin or end with a space (" ").
        QByteArray text = name.readAllStandardOutput();
        if (text.endsWith('\n'))
            text.chop(1);
        if (QString::fromUtf8(text) == title)
            matching << window;
    }
    return matching;
}

bool activate(qint64 pid, const QString &title, int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    qsizetype seen = 0;
    while (!deadline.hasExpired()) {
        const QByteArrayList found = windows(pid, title);
        seen = found.size();
        if (found.size() >= count
            && run({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::fromLatin1(found.last())}))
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
