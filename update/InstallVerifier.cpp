/*
 * Checks the files of a directory against the SHA-256 sums in its manifest.sha256 and reports by
 * name those that cannot be opened or that differ. The two convenience entry points both end in
 * run(directory), which keeps no state between calls and also writes its counts to verify.log.
 */
#include "InstallVerifier.h"

#include "Diagnostics.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTextStream>

InstallVerifier::Result InstallVerifier::run()
{
    return run(QCoreApplication::applicationDirPath());
}

InstallVerifier::Result InstallVerifier::run(const QString &directory)
{
    Result result;
    const QDir dir(directory);
    QFile manifest(dir.filePath(QStringLiteral("manifest.sha256")));
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // An unreadable manifest leaves the counts at zero, so only a non-empty error tells this
        // case from a manifest without entries.
        result.error = QStringLiteral("cannot read %1").arg(manifest.fileName());
        TESK::appendDiagnosticLog(QStringLiteral("verify.log"), result.error);
        return result;
    }
    QTextStream in(&manifest);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        const int space = line.indexOf(QLatin1Char(' '));
        if (line.isEmpty() || space < 0)
            continue;
        // Lowered because toHex() yields lowercase digits. For "AB12 *bin/app", expected is "ab12"
        // and name ends up as "bin/app" once the blank and the star are dropped.
        const QString expected = line.left(space).toLower();
        QString name = line.mid(space).trimmed();
        if (name.startsWith(QLatin1Char('*')))
            name.remove(0, 1);
        // Counted before the file is opened, so checked includes the missing ones.
        ++result.checked;
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            result.missing << name;
            continue;
        }
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&file);
        if (QString::fromLatin1(hash.result().toHex()) != expected)
            result.mismatched << name;
    }
    TESK::appendDiagnosticLog(QStringLiteral("verify.log"),
                              QStringLiteral("checked=%1 missing=%2 mismatched=%3")
                                  .arg(result.checked).arg(result.missing.size()).arg(result.mismatched.size()));
    return result;
}

InstallVerifier::Result InstallVerifier::runWithSummary()
{
    const Result result = run();
    QTextStream out(stdout);
    out << "checked " << result.checked << ", missing " << result.missing.size() << ", mismatched "
        << result.mismatched.size();
    if (!result.error.isEmpty())
        out << ", error: " << result.error;
    out << Qt::endl;
    return result;
}
