/*
 * Stores files named by the server and finds them again inside the transfer directory, and
 * prepares folder paths and attribute text for local pages. A name is reduced to its last part for
 * storing, the bytes go through a temporary file and a rename, and a later lookup checks the name
 * both as text and as a real path. No state is kept between calls.
 */
#include "FileTransfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace FileTransfer {

QString transferDir()
{
    return QDir::tempPath();
}

QString reducedFileName(const QString &name)
{
    // Trimmed first, so "docs/a.txt " gives "a.txt". A name ending in "/" has an empty last part
    // and is refused.
    const QString fileName = QFileInfo(name.trimmed()).fileName();
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        return QString();
    return fileName;
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo target(path);
    // isDir() follows links, so a symlink to a directory is let through here: the rename replaces
    // the link itself.
    if (target.isDir() && !target.isSymLink())
        return fail(QStringLiteral("target is a directory"));
    // QTemporaryFile opens with O_EXCL and mode 0600 in the target's own directory.
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.tesk5-XXXXXX"));
    if (!temp.open())
        return fail(temp.errorString());
    // A short write or a failed flush, as on a full disk, must stop here, before the rename puts
    // an incomplete file under the target name.
    if (temp.write(bytes) != bytes.size() || !temp.flush())
        return fail(temp.errorString());
    const QString tempName = temp.fileName();
    temp.close();
    // rename() replaces the directory entry itself, so a symlink under the target name is
    // never followed.
    if (::rename(QFile::encodeName(tempName).constData(), QFile::encodeName(target.absoluteFilePath()).constData())
        != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    // The file now has its final name, so the destructor must no longer remove anything under the
    // temporary one. Returns before this point leave removal on, which deletes the temporary file.
    temp.setAutoRemove(false);
    return true;
}

QString resolveInTransferDir(const QString &name, bool *outside)
{
    if (outside)
        *outside = false;
    if (name.isEmpty())
        return QString();
    const QString dir = QDir::cleanPath(transferDir());
    const QString candidate = QDir::cleanPath(QDir::isAbsolutePath(name) ? name : dir + QLatin1Char('/') + name);
    // Compared as text before the disk is asked about the file. With /tmp as directory, "../etc/x"
    // cleans to /etc/x and is outside; the added "/" keeps /tmp2/x from matching too.
    if (!candidate.startsWith(dir + QLatin1Char('/'))) {
        if (outside)
            *outside = true;
        return QString();
    }
    const QFileInfo info(candidate);
    if (!info.exists())
        return QString();
    // The directory may itself be reached through a symlink, so both sides are resolved before the
    // second comparison, which catches links that lead out.
    const QString canonicalDir = QFileInfo(dir).canonicalFilePath();
    const QString canonical = info.canonicalFilePath();
    if (canonicalDir.isEmpty() || !canonical.startsWith(canonicalDir + QLatin1Char('/'))) {
        if (outside)
            *outside = true;
        return QString();
    }
    // A folder inside the directory gives an empty path, but does not count as outside.
    return QFileInfo(canonical).isFile() ? canonical : QString();
}

QString escapeAttribute(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        // An XML parser turns literal line breaks and tabs in an attribute into spaces; references
        // keep them.
        case '\n': out += QLatin1String("&#10;"); break;
        case '\r': out += QLatin1String("&#13;"); break;
        case '\t': out += QLatin1String("&#9;"); break;
        default: out += c;
        }
    }
    return out;
}

QList<QPair<QString, QString>> localPageFolders()
{
    const QList<QPair<QString, QString>> named = {
        {QStringLiteral("help"), qEnvironmentVariable("THELP")},
        {QStringLiteral("program-help"), QCoreApplication::applicationDirPath() + QStringLiteral("/help")},
        {QStringLiteral("transfer"), transferDir()},
    };
    QList<QPair<QString, QString>> found;
    for (const auto &[name, folder] : named) {
        // canonicalFilePath() is empty for a path that does not exist, so an unset THELP or a
        // missing folder drops out here.
        const QString canonical = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
        if (!canonical.isEmpty() && QFileInfo(canonical).isDir())
            found.append({name, canonical});
    }
    return found;
}

} // namespace FileTransfer
