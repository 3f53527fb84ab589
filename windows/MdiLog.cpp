#include "MdiLog.h"

#include "Diagnostics.h"
#include "WorkingDirectory.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace {

// Most window steps write a line here; the shared writer keeps the file open between lines.
struct MdiLogDir
{
    QMutex mutex;
    QString appDir;
    QString dir;
};

MdiLogDir &mdiLogDir()
{
    static MdiLogDir log;
    return log;
}

} // namespace

void appendMdiLog(const QString &text)
{
    MdiLogDir &log = mdiLogDir();
    QString dir;
    {
        QMutexLocker lock(&log.mutex);
        // Looked up again only when the program's directory changes (the updater sets the client's).
        const QString app = TESK::applicationDir();
        if (log.dir.isEmpty() || app != log.appDir) {
            log.appDir = app;
            log.dir = TESK::templateDirFor(app);
            if (!QFileInfo::exists(log.dir))
                QDir().mkpath(log.dir);
        }
        dir = log.dir;
    }
    TESK::appendDiagnosticLogIn(dir, QStringLiteral("mdi.log"), text);
}
