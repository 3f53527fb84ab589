/*
 * Puts the engine's requests into effect by handing each to the GUI class that does the work,
 * holding no state of its own. Most calls run directly on the caller's thread and give back that
 * class's result. Tray messages, toasts and field help are queued to the GUI thread instead, so
 * they return before anything is shown and report no outcome. The dashboard and form queries go
 * from the session's ScreenHandler to its current form or dashboard and answer false when there is
 * none.
 */
#include "DesktopServices.h"

#include "BackgroundClient.h"
#include "ContainerManager.h"
#include "DashboardScene.h"
#include "DashboardView.h"
#include "DocumentInfo.h"
#include "EditorWait.h"
#include "ExecuteFile.h"
#include "FglForm.h"
#include "FieldHelpManager.h"
#include "FileOpener.h"
#include "HostingWindow.h"
#include "HtmlEditor.h"
#include "MainFrame.h"
#include "NetBirdInstaller.h"
#include "NotificationManager.h"
#include "ReportGenerator.h"
#include "ScreenHandler.h"
#include "StyleSheetCaches.h"
#include "UniversalSearch.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>

DesktopServices *DesktopServices::instance()
{
    static DesktopServices services;
    return &services;
}

bool DesktopServices::isMdiEnabled()
{
    return ContainerManager::instance()->isMdiEnabled();
}

void DesktopServices::addToRecent(const QString &company, const QString &userId, const QString &program,
                                  const QString &tableName, int serial, const QString &id, const QString &text)
{
    UniversalSearch::addToRecent(company, userId, program, tableName, serial, id, text);
}

void DesktopServices::showSystemTrayMessage(const QString &title, const QString &text)
{
    // The slot is found by name at run time, so renaming it or changing its argument types in
    // MainFrame still compiles but loses the message. Without a main window the message is
    // dropped.
    if (MainFrame::lastmainframe)
        QMetaObject::invokeMethod(MainFrame::lastmainframe, "setSystemTrayMessage", Qt::QueuedConnection,
                                  Q_ARG(QString, title), Q_ARG(QString, text));
}

// Queues two steps: first the parent for toasts, then the toast itself. Qt delivers events of
// equal priority to one thread in posting order, so the parent is in place before the toast
// appears.
void DesktopServices::showToast(const QPointer<ScreenHandler> &handler, const QString &text, int kind,
                                int milliseconds)
{
    if (handler) {
        // The current form is the toasts' parent; read on the GUI thread, where it may
        // have gone meanwhile (then no parent).
        QMetaObject::invokeMethod(qApp, [handler]() {
            // The lambda holds its own QPointer, which turns null if the handler is deleted before
            // the GUI thread gets here.
            if (handler)
                NotificationManager::instance()->setParentWidget(handler->currForm());
        }, Qt::QueuedConnection);
    }
    if (MainFrame::lastmainframe)
        QMetaObject::invokeMethod(MainFrame::lastmainframe, "showToast", Qt::QueuedConnection, Q_ARG(QString, text),
                                  Q_ARG(int, kind), Q_ARG(int, milliseconds));
}

void DesktopServices::showFieldHelp(const QString &title, const QString &text)
{
    // The texts are captured by value because the lambda runs after this call has returned.
    QMetaObject::invokeMethod(qApp, [title, text]() { FieldHelpManager::instance()->showHelp(title, text); },
                              Qt::QueuedConnection);
}

bool DesktopServices::generateReport(const QString &templateFile, const QString &dataFile, const QString &outputFile,
                                     const std::function<bool()> &cancelled)
{
    ReportGenerator generator(templateFile, dataFile, outputFile);
    // The cancel callback has to be set before start(), whose result is the answer.
    generator.setCancelled(cancelled);
    return generator.start();
}

bool DesktopServices::createDocumentInfo(const QString &templateName, const QString &infoName)
{
    DocumentInfo info(templateName, infoName);
    return info.createInfoFile();
}

bool DesktopServices::openWithDesktop(const QString &path)
{
    return FileOpener::openLocalFileWithDesktop(path);
}

bool DesktopServices::isFileHeldByEditor(const QString &path, const QDateTime &since)
{
    return EditorWait::isFileHeldByEditor(path, since);
}

// Starts a watcher thread that deletes itself when it ends. The caller must not delete it, and the
// returned pointer dangles after the end unless it is kept in a QPointer.
QThread *DesktopServices::watchWorkbookUntilSaved(const QString &file)
{
    auto *watcher = new ExecuteFile();
    watcher->fileName = file;
    // The object is moved to the GUI thread so that deleteLater runs in that event loop, even if
    // the calling thread has none or ends first. Only the thread that owns an object may move it
    // away, so this happens here in the creating thread.
    watcher->moveToThread(QCoreApplication::instance()->thread());
    // Connected before start(), or a very short run could finish unnoticed and leave the object
    // behind.
    QObject::connect(watcher, &QThread::finished, watcher, &QObject::deleteLater);
    watcher->start(QThread::InheritPriority);
    return watcher;
}

QString DesktopServices::setUpVpn(const QString &managementUrl, const QString &setupKey)
{
    return NetBirdInstaller::setup(managementUrl, setupKey);
}

void DesktopServices::setBackgroundScreenHandler(ScreenHandler *handler)
{
    BackgroundClient::instance()->setScreenHandler(handler);
}

void DesktopServices::handleBackgroundResponse(const QString &type, const QString &status, const QString &data)
{
    BackgroundClient::instance()->handleResponse(type, status, data);
}

// The handler must not be null here, unlike in the queries below.
QObject *DesktopServices::openEditor(ScreenHandler *handler, const QString &file, bool latin1)
{
    handler->createEditor(file, latin1);
    return handler->currentEditor();
}

bool DesktopServices::isEditorClosed(const QObject *editor)
{
    const auto *e = qobject_cast<const HtmlEditor *>(editor);
    // A null pointer or an object that is no HtmlEditor counts as closed.
    return !e || e->isClosed();
}

// True means that a form was there to ask, not that the field exists; without a form *id keeps its
// old value.
bool DesktopServices::fieldIdByName(ScreenHandler *handler, const QString &fieldName, int *id)
{
    FglForm *form = handler ? handler->currForm() : nullptr;
    if (form)
        *id = form->findFieldIdByName(fieldName);
    return form != nullptr;
}

bool DesktopServices::formDropOrCell(ScreenHandler *handler, const QString &action, QStringList *values)
{
    FglForm *form = handler ? handler->currForm() : nullptr;
    if (!form)
        return false;
    // An action other than these two, the empty one included, asks for the current cell.
    if (action == QLatin1String("DRAGDROP"))
        *values = form->lastTableDrop();
    else if (action == QLatin1String("DRAGZEIT"))
        *values = form->lastGanttDrop();
    else
        *values = form->currentCellReference();
    return true;
}

void DesktopServices::saveWindowGeometries()
{
    HostingWindow::saveAllGeometrySettings();
}

bool DesktopServices::dashboardShows(ScreenHandler *handler, const QString &company, const QString &database)
{
    DashboardView *view = handler ? handler->dashboard() : nullptr;
    return view && view->company() == company && view->database() == database;
}

bool DesktopServices::removeDashboardWidget(ScreenHandler *handler, const QString &company, const QString &database,
                                            const QString &widgetName)
{
    // A true answer also proves that handler and dashboard exist, so both are used below without a
    // check.
    if (!dashboardShows(handler, company, database))
        return false;
    DashboardView *view = handler->dashboard();
    if (!view->scene())
        return false;
    // The result does not depend on whether a widget of that name was found.
    view->scene()->removeWidgetByName(widgetName);
    return true;
}

void DesktopServices::releaseCaches()
{
    TESK::releaseStyleSheetCaches();
}
