#include "BundleLinks.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <unistd.h>

namespace {

bool isWithin(const QString &path, const QString &tree)
{
    return path == tree || path.startsWith(tree + QLatin1Char('/'));
}

// The target text as the link holds it, not resolved.
QString linkText(const QString &path)
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return length < 0 ? QString() : QFile::decodeName(QByteArray(buffer, int(length)));
}

} // namespace

QStringList removeLinksLeadingOut(const QString &tree)
{
    const QString cleanTree = QDir::cleanPath(QFileInfo(tree).absoluteFilePath());
    // A bundle whose top folder is itself a link would copy in whatever it leads to.
    if (QFileInfo(cleanTree).isSymLink()) {
        const QString target = linkText(cleanTree);
        return QFile::remove(cleanTree) ? QStringList{QStringLiteral(". -> ") + target} : QStringList();
    }
    const QString canonicalTree = QFileInfo(tree).canonicalFilePath();
    QStringList removed;
    // Linked directories are not entered: a link is judged by where it leads, not walked.
    QDirIterator it(cleanTree, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isSymLink())
            continue;
        const QString target = linkText(path);
        // Judged both by the text (a link to a missing file too) and by where it resolves now
        // (through other links of the tree).
        bool inside = !target.isEmpty() && !QDir::isAbsolutePath(target)
                      && isWithin(QDir::cleanPath(info.absolutePath() + QLatin1Char('/') + target), cleanTree);
        const QString resolved = info.canonicalFilePath();
        if (inside && !resolved.isEmpty())
            inside = !canonicalTree.isEmpty() && isWithin(resolved, canonicalTree);
        if (inside)
            continue;
        if (QFile::remove(path))
            removed << QDir(cleanTree).relativeFilePath(path) + QStringLiteral(" -> ") + target;
    }
    return removed;
}
