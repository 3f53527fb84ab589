#include "LateModule.h"
#include "LogCategories.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

namespace {

// Next to the program first (an installation); a build's own folder for programs run from the
// build tree elsewhere (test copies of the client).
QStringList candidates(const QString &fileName)
{
    QStringList paths;
    if (QCoreApplication::instance())
        paths << QDir(QCoreApplication::applicationDirPath()).filePath(fileName);
#if defined(TESK_BUILD_ROOT) && defined(TESK_MODULE_BUILD_DIR)
    // Only for a program inside the build tree: an installed client never loads code from a
    // path baked in at build time.
    const QString root = QDir(QStringLiteral(TESK_BUILD_ROOT)).canonicalPath();
    const QString programDir = QCoreApplication::instance() ? QDir(QCoreApplication::applicationDirPath()).canonicalPath()
                                                            : QString();
    if (!root.isEmpty() && programDir.startsWith(root + QLatin1Char('/')))
        paths << QDir(QStringLiteral(TESK_MODULE_BUILD_DIR)).filePath(fileName);
#endif
    paths.removeDuplicates();
    return paths;
}

} // namespace

LateModule::LateModule(const QString &fileName, const char *entry, const char *what, void (*prepare)())
    : m_fileName(fileName)
    , m_entryName(entry)
    , m_what(what)
    , m_prepare(prepare)
{
}

QFunctionPointer LateModule::entry()
{
    if (!m_tried) {
        m_tried = true;
        QString error;
        m_entry = resolve(&error);
        if (!m_entry)
            qCWarning(lcFoundation, "TESK5: %s are not available (%s)", m_what, qPrintable(error));
    }
    return m_entry;
}

QFunctionPointer LateModule::resolve(QString *error) const
{
    QStringList reasons;
    bool prepared = false;
    for (const QString &path : candidates(m_fileName)) {
        if (!QFileInfo::exists(path)) {
            reasons << path + QStringLiteral(": not found");
            continue;
        }
        if (m_prepare && !prepared) {
            m_prepare();
            prepared = true;
        }
        auto *library = new QLibrary(path);
        if (!library->load()) {
            reasons << library->errorString();
            delete library;
            continue;
        }
        if (QFunctionPointer function = library->resolve(m_entryName))
            return function;
        reasons << path + QStringLiteral(": no %1 in this file").arg(QString::fromLatin1(m_entryName));
    }
    *error = reasons.join(QStringLiteral("; "));
    return nullptr;
}
