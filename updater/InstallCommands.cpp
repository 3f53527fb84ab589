/*
 * Runs outside programs without freezing the window: the process starts asynchronously and a local
 * event loop waits for its end, a failed start or the time limit, whichever comes first. The
 * restore is one such run of cp, and it hands the captured error text on in its message.
 */
#include "InstallCommands.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

bool runOutsideCommand(const QString &program, const QStringList &arguments, int timeoutMs, QString *errorOutput)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardOutputFile(QProcess::nullDevice());
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    process.start(program, arguments);
    limit.start(timeoutMs);
    // A start that failed at once has already called quit, which has no effect on a loop not yet
    // running; entering it then would wait out the whole limit.
    if (process.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        if (errorOutput)
            *errorOutput = QStringLiteral("%1 still running after %2 s, stopped").arg(program).arg(timeoutMs / 1000);
        return false;
    }
    if (errorOutput) {
        *errorOutput = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        if (process.error() == QProcess::FailedToStart)
            *errorOutput = process.errorString();
    }
    // A program that never started has no crash and no error code to show, so that case is tested
    // by itself.
    return process.error() != QProcess::FailedToStart && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

bool restoreInstallBackup(const QString &root, QString *message, int timeoutMs)
{
    if (root.isEmpty())
        return false;
    const QString snapshot = root + QStringLiteral("_BACKUP");
    if (!QFileInfo(snapshot).isDir()) {
        *message = QStringLiteral("[ERROR] No backup snapshot to restore: %1").arg(snapshot);
        return false;
    }
    QString errors;
    // The "/." copies what the snapshot holds, hidden entries too, instead of the folder itself.
    // Removing each destination first lets the file of a running program be replaced. Files found
    // in root alone stay.
    if (!runOutsideCommand(QStringLiteral("cp"),
                           {QStringLiteral("-rf"), QStringLiteral("--remove-destination"), snapshot + QStringLiteral("/."),
                            root},
                           timeoutMs, &errors)) {
        *message = QStringLiteral("[ERROR] Restore from snapshot failed: %1").arg(errors);
        return false;
    }
    *message = QStringLiteral("[DEBUG] Restored install from snapshot: %1 -> %2").arg(snapshot, root);
    return true;
}
