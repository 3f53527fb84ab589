// The program's environment (ENV of PROGRAMSTARTUP), run-time OPTIONS and the "pics" search
// path of pictures.
#include "ScreenHandler.h"

#include "FglForm.h"
#include "MainFrame.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

namespace {

// setSearchPaths runs on protocol threads as well as on the GUI thread; the read-modify-write
// of the process-wide list must not interleave with itself.
QMutex s_searchPathMutex;

void registerSearchPaths()
{
    QMutexLocker lock(&s_searchPathMutex);
    const QDir work(QDir::currentPath());
    QStringList paths;
    for (const QString &sub : {QStringLiteral("pics"), QStringLiteral("images")}) {
        if (work.exists(sub))
            paths.append(work.absoluteFilePath(sub));
    }
    paths.append(QDir::searchPaths(QStringLiteral("pics")));
    paths.append(QStringLiteral(":/pics/"));
    // The lookup order is that of the first occurrence; repeats would only grow the list.
    paths.removeDuplicates();
    QDir::setSearchPaths(QStringLiteral("pics"), paths);
}

} // namespace

void ScreenHandler::setEnv(QString name, QString env)
{
    MainFrame::teskdebug("ScreenHandler", "setEnv", "QString name, QString env");
    if (name == QLatin1String("DBMONEY")) {
        const QString local = TESK::readSettingsFromLocalIni(QString(), QStringLiteral("setDBMONEY"));
        if (local != QLatin1String("-1"))
            env = local;
        // Money already shown in open windows must not change its format underneath them.
        if (Fgl::env.contains(name)) {
            const QList<ScreenHandler *> handlers = MainFrame::screenHandlerSnapshot();
            for (const ScreenHandler *handler : handlers) {
                if (handler && handler->hasOpenWindow())
                    return;
            }
        }
    }
    {
        QMutexLocker lock(&m_stateMutex);
        m_environment.insert(name, env);
    }
    // Fgl::env is read by the value formatting on the GUI thread; it is written only here.
    Fgl::env.insert(name, env);
}

void ScreenHandler::setOptions(QString type, QString value)
{
    MainFrame::teskdebug("ScreenHandler", "setOptions", "QString type, QString value");
    if (type != QLatin1String("f") || !m_window.p_fglform)
        return;
    m_window.p_fglform->setFieldOrderOption(value.trimmed().toInt() != 0);
}

void ScreenHandler::setSearchPaths()
{
    // Picture lookups through "pics:" happen on the GUI thread; the list is changed there too,
    // so no lookup sees it half-written.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        registerSearchPaths();
        return;
    }
    QMetaObject::invokeMethod(app, &registerSearchPaths, Qt::QueuedConnection);
}
