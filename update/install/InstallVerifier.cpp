/*
 * Compares the files listed in manifest.sha256 with their recorded digests. run() takes the list
 * line by line, has checkFile() classify the file of each entry, and gathers the failures in a
 * Result that it also logs; runWithSummary() prints that same Result. Files outside the list are
 * not looked at.
 */
#include "InstallVerifier.h"

#include "Diagnostics.h"
#include "FileDigest.h"
#include "WorkingDirectory.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// SHA-256 has 32 bytes, written as two hexadecimal digits each.
constexpr int digestLength = 64;

struct ManifestLine
{
    QString digest;
    QString path;
};

// A listed line: 64 digest characters, a separator (two blanks, " *" or one blank), a path.
// The digest is taken by its length, so blanks inside a path never split the line.
bool parseLine(const QByteArray &raw, ManifestLine *line)
{
    // The line end goes first, in either form, so that a blank line is recognised as empty below.
    const QByteArray text = raw.endsWith("\r\n") ? raw.chopped(2) : raw.endsWith('\n') ? raw.chopped(1) : raw;
    if (text.isEmpty() || text.startsWith('#'))
        return false;
    // The size is tested first because at(64) needs at least 65 bytes.
    if (text.size() <= digestLength || text.at(digestLength) != ' ')
        return false;
    line->digest = QString::fromLatin1(text.left(digestLength)).trimmed();
    // From position 65 on, two blanks leave " a b", trimmed to "a b", and " *" leaves "*a b",
    // whose star is then removed.
    QString path = QString::fromUtf8(text.mid(digestLength + 1)).trimmed();
    if (path.startsWith(QLatin1Char('*')))
        path.remove(0, 1);
    line->path = path;
    // Blanks at the edges of the digest column were trimmed off, so such a line is too short and
    // is refused here.
    return line->digest.size() == digestLength && !line->path.isEmpty();
}

// ReadError stands for a file that could not be opened. FileDigest's own ReadError, a failure
// while digesting, becomes HashError here.
enum class Check { Match, Missing, ReadError, HashError, Mismatch };

Check checkFile(const QString &filePath, const QString &digest)
{
    // Asked first, to tell an absent file from one that exists but cannot be opened.
    if (!QFile::exists(filePath))
        return Check::Missing;
    FileDigest::Outcome outcome = FileDigest::Outcome::Ok;
    const QByteArray actual = FileDigest::sha256Hex(filePath, &outcome);
    if (outcome == FileDigest::Outcome::CannotOpen)
        return Check::ReadError;
    if (outcome == FileDigest::Outcome::ReadError)
        return Check::HashError;
    // The computed digest is in lower case; the list may use upper case.
    return QString::fromLatin1(actual).compare(digest, Qt::CaseInsensitive) == 0 ? Check::Match : Check::Mismatch;
}

void log(const QString &line)
{
    TESK::appendDiagnosticLog(QStringLiteral("verify.log"), line);
}

} // namespace

InstallVerifier::Result InstallVerifier::run()
{
    Result result;
    result.manifestPath = TESK::applicationDir() + QStringLiteral("/manifest.sha256");
    const QString base = QFileInfo(result.manifestPath).absolutePath();

    QFile manifest(result.manifestPath);
    if (!manifest.open(QIODevice::ReadOnly)) {
        // Both failure lists stay empty on this path, so a caller has to look at error before
        // taking them as a good result.
        result.error = QStringLiteral("manifest.sha256 not found: %1").arg(result.manifestPath);
        log(QStringLiteral("RUN error=%1").arg(result.error));
        return result;
    }

    while (!manifest.atEnd()) {
        ManifestLine line;
        // Comments, blank lines and lines of another form are passed over without being counted.
        if (!parseLine(manifest.readLine(), &line))
            continue;
        ++result.filesChecked;
        switch (checkFile(base + QLatin1Char('/') + line.path, line.digest)) {
        case Check::Match:
            break;
        case Check::Missing:
            result.missing << line.path;
            break;
        case Check::ReadError:
            // A file that cannot be read counts as mismatched, so it makes the whole run a FAIL.
            result.mismatched << line.path + QStringLiteral(" (read-error)");
            break;
        case Check::HashError:
            result.mismatched << line.path + QStringLiteral(" (hash-error)");
            break;
        case Check::Mismatch:
            result.mismatched << line.path;
            break;
        }
    }

    const bool failed = !result.missing.isEmpty() || !result.mismatched.isEmpty();
    log(QStringLiteral("RUN files=%1 missing=%2 mismatched=%3 result=%4")
            .arg(result.filesChecked)
            .arg(result.missing.size())
            .arg(result.mismatched.size())
            .arg(failed ? QStringLiteral("FAIL") : QStringLiteral("OK")));
    // qAsConst keeps the loop from detaching the shared list.
    for (const QString &path : qAsConst(result.missing))
        log(QStringLiteral("  missing:    ") + path);
    for (const QString &entry : qAsConst(result.mismatched))
        log(QStringLiteral("  mismatched: ") + entry);
    return result;
}

InstallVerifier::Result InstallVerifier::runWithSummary()
{
    const Result result = run();
    if (!result.error.isEmpty()) {
        std::printf("Verify installation: ERROR - %s\n", result.error.toLocal8Bit().constData());
    } else if (!result.missing.isEmpty() || !result.mismatched.isEmpty()) {
        // The casts give printf the int that %d demands, whatever type the list sizes have.
        std::printf("Verify installation: FAILED - %d missing, %d modified (out of %d checked)\n",
                    int(result.missing.size()), int(result.mismatched.size()), int(result.filesChecked));
        for (const QString &path : result.missing)
            std::printf("  missing:    %s\n", path.toLocal8Bit().constData());
        for (const QString &entry : result.mismatched)
            std::printf("  mismatched: %s\n", entry.toLocal8Bit().constData());
    } else {
        std::printf("Verify installation: OK (%d files)\n", int(result.filesChecked));
    }
    // Standard output is buffered when it goes to a file or pipe; the flush brings the summary out
    // before the caller goes on.
    std::fflush(stdout);
    return result;
}
