/*
 * Turns the outcome of an installation check into text for the user. The one-line status comes
 * from values an earlier check left in the settings store, the longer message from an
 * InstallVerifier::Result handed in by the caller. needsWarning() tests the same error, missing
 * and modified lists as verifyText(), so it is true exactly when that text is not the all-clear.
 * Nothing here writes to the store or keeps state between calls.
 */
#include "InstallCheckReport.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>

namespace InstallCheckReport {

namespace {

QString text(const char *source)
{
    return QCoreApplication::translate("QWidget", source);
}

// Adds at most listedFiles names, then one line with the number left out: 23 files give 20 names
// and a line saying 3 more.
void listFiles(QStringList &lines, const QStringList &files, const QString &prefix, const char *more)
{
    for (int i = 0; i < files.size() && i < listedFiles; ++i)
        lines << prefix + files.at(i);
    if (files.size() > listedFiles)
        lines << text(more).arg(files.size() - listedFiles);
}

} // namespace

Status lastStartupCheck(const QSettings &store)
{
    Status status;
    // The time stamp decides whether a record exists. Without it the counts are not read and the
    // Status stays unrecorded, not failed and without text.
    if (!store.contains(QStringLiteral("Install/lastVerifyAt")))
        return status;
    status.recorded = true;
    const int missing = store.value(QStringLiteral("Install/lastVerifyMissing"), 0).toInt();
    const int mismatched = store.value(QStringLiteral("Install/lastVerifyMismatched"), 0).toInt();
    const int checked = store.value(QStringLiteral("Install/lastVerifyChecked"), 0).toInt();
    const QString at = store.value(QStringLiteral("Install/lastVerifyAt")).toString();
    status.failed = missing != 0 || mismatched != 0;
    status.text = status.failed ? text("Install FAILED: %1 missing, %2 modified (%3)").arg(missing).arg(mismatched).arg(at)
                                : text("Install OK (%1 files, %2)").arg(checked).arg(at);
    return status;
}

QString verifyText(const InstallVerifier::Result &result)
{
    // An error outranks the counts: with one set, the file lists are not reported.
    if (!result.error.isEmpty())
        return text("Error: %1\nExpected manifest at: %2").arg(result.error, result.manifestPath);
    if (result.missing.isEmpty() && result.mismatched.isEmpty())
        return text("OK — %1 files checked, all SHA-256 hashes match.").arg(result.filesChecked);
    QStringList lines;
    lines << text("%1 missing, %2 modified (out of %3 checked).")
                 .arg(result.missing.size())
                 .arg(result.mismatched.size())
                 .arg(result.filesChecked);
    listFiles(lines, result.missing, QStringLiteral("[missing]  "), "… and %1 more missing files");
    listFiles(lines, result.mismatched, QStringLiteral("[modified] "), "… and %1 more modified files");
    lines << QString() << text("Full report in verify.log");
    return lines.join(QLatin1Char('\n'));
}

bool needsWarning(const InstallVerifier::Result &result)
{
    return !result.error.isEmpty() || !result.missing.isEmpty() || !result.mismatched.isEmpty();
}

} // namespace InstallCheckReport
