#include "MdiLog.h"

#include "Diagnostics.h"
#include "WorkingDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <sys/stat.h>

namespace {

// Most window steps write a line here. The file stays open between lines: opening it for each
// cost a path lookup, an open and a close per line. Each line is still one write of its own,
// so a reader, and a crash, finds every line in the file at once.
struct MdiLogFile
{
    QMutex mutex;
    QString appDir;
    QString dir;
    QString path;
    QFile file;
    dev_t device = 0;
    ino_t inode = 0;
};

MdiLogFile &mdiLogFile()
{
    static MdiLogFile log;
    return log;
}

// Whether the open file is still the one under its name, and small enough: other writers of
// the log rotate it, and the incident archive moves it away.
bool stillCurrent(const MdiLogFile &log)
{
    struct stat named;
    if (::stat(QFile::encodeName(log.path).constData(), &named) != 0)
        return false;
    return named.st_dev == log.device && named.st_ino == log.inode && named.st_size <= TESK::diagnosticLogMaxBytes();
}

} // namespace

void appendMdiLog(const QString &text)
{
    MdiLogFile &log = mdiLogFile();
    QMutexLocker lock(&log.mutex);
    // Looked up again only when the program's directory changes (the updater sets the client's).
    const QString app = TESK::applicationDir();
    if (log.dir.isEmpty() || app != log.appDir) {
        log.file.close();
        log.appDir = app;
        log.dir = TESK::templateDirFor(app);
    }
    if (log.file.isOpen() && !stillCurrent(log))
        log.file.close();
    if (log.file.isOpen()) {
        log.file.write(TESK::diagnosticLogLine(text));
        return;
    }
    // The shared writer rotates a full file and writes this line; the following ones go to the
    // file it leaves.
    if (!QFileInfo::exists(log.dir))
        QDir().mkpath(log.dir);
    TESK::appendDiagnosticLogIn(log.dir, QStringLiteral("mdi.log"), text);
    log.path = log.dir + QStringLiteral("/mdi.log");
    log.file.setFileName(log.path);
    if (!log.file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return;
    struct stat opened;
    if (::fstat(log.file.handle(), &opened) != 0) {
        log.file.close();
        return;
    }
    log.device = opened.st_dev;
    log.inode = opened.st_ino;
}
