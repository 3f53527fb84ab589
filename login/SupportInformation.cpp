/*
 * Builds a support report from version data and the output of qtdiag and lets the user save it;
 * separately, it launches the TESK program found beside this one. collect() runs in sequence:
 * diagnostics, report text, private working copy, save dialog. It blocks its caller while qtdiag
 * runs, and the report is produced even when qtdiag is absent or fails.
 */
#include "SupportInformation.h"
#include "LoginLogging.h"

#include "FileDialogs.h"
#include "FileHelpers.h"
#include "LoginNotice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QSaveFile>
#include <QSysInfo>
#include <QWidget>

#include <cstdio>

// An exit code of 3 adds a line saying so, while 0 and the -1 that collect() passes for no normal
// exit add nothing.
QByteArray SupportInformation::reportText(const QByteArray &diagnostics, int exitCode)
{
    QByteArray text = "=== TESK Support Information ===\n"
                      "TESK Version: 5.0\n"
                      "Qt Version: ";
    text += qVersion();
    text += "\nOS: " + QSysInfo::prettyProductName().toUtf8();
    text += "\nArchitecture: " + QSysInfo::currentCpuArchitecture().toUtf8();
    text += "\n\n=== Qt Diagnostics ===\n";
    text += diagnostics;
    if (exitCode > 0)
        text += "\n(qtdiag exited with code " + QByteArray::number(exitCode) + ")\n";
    return text;
}

QString SupportInformation::workFilePath()
{
    // Not the shared temporary directory: another local user could read or swap the file there.
    const QString dir = TESK::privateDirectory(QStringLiteral("support"));
    // Empty when there is no private directory; collect() then fails to open the working copy and
    // carries on.
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/qtdiag_output.log");
}

void SupportInformation::collect(QWidget *parent)
{
    QProcess diag;
    diag.start(QStringLiteral("qtdiag"), QStringList(), QIODevice::ReadOnly);
    int exitCode = -1;
    // Each wait has its own bound, so both together may take twice the timeout. A qtdiag that is
    // missing, too slow or crashed leaves -1.
    if (diag.waitForStarted(diagnosticsTimeoutMs) && diag.waitForFinished(diagnosticsTimeoutMs)
        && diag.exitStatus() == QProcess::NormalExit)
        exitCode = diag.exitCode();
    // Read before the kill below, so whatever a slow qtdiag has printed so far still reaches the
    // report.
    const QByteArray report = reportText(diag.readAllStandardOutput(), exitCode);
    if (diag.state() != QProcess::NotRunning) {
        diag.kill();
        diag.waitForFinished(1000);
    }

    // Written before the dialog, so this copy remains even if the user cancels; failing to write
    // it does not stop the save.
    QFile work(workFilePath());
    if (work.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        work.write(report);
    work.close();

    const QString target = FileDialogs::getSaveFileName(
        parent, QCoreApplication::translate("QWidget", "Save Support Information"), QStringLiteral("supportinfo"),
        QStringLiteral("tesk-support-infos.log"), QString(), QString(), QString());
    // A cancelled dialog ends quietly, without a notice.
    if (target.isEmpty())
        return;
    // Written whole or not at all: the file chosen is replaced only by a complete report. The
    // write is unbuffered because a buffered one that a full disk cuts short still commits.
    QSaveFile saved(target);
    if (saved.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && saved.write(report) == report.size()
        && saved.commit())
        return;
    qCWarning(lcLogin, "Support information: cannot write %s: %s", qPrintable(target), qPrintable(saved.errorString()));
    fflush(stderr);
    showLoginNotice(QCoreApplication::translate("QWidget", "The support information could not be saved to %1.")
                        .arg(QDir::toNativeSeparators(target)),
                    QStringLiteral("stop"), parent);
}

QString SupportInformation::tesk3ProgramPath()
{
    // Built from the application's own directory, so the current working directory does not
    // matter.
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QStringLiteral("/TESK"));
}

// True means only that the process was launched; it runs detached and its later exit is not seen
// here. On failure the user has already been told when false is returned.
bool SupportInformation::startTesk3(const QString &program, QWidget *parent)
{
    fprintf(stderr, "starting program: %s\n", qPrintable(program));
    fflush(stderr);
    if (QProcess::startDetached(program, {QStringLiteral("-squish")}))
        return true;
    showLoginNotice(QCoreApplication::translate("QWidget", "TESK3 could not be started."), QStringLiteral("stop"),
                    parent);
    return false;
}
