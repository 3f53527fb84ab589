#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QDateTime;
class QThread;
class ScreenHandler;

// What the engine needs of the desktop services above it (windows, search, toasts, reports,
// documents, editors, forms, the VPN, the style caches, the background channel). The client's
// implementation is DesktopServices (shell/), installed once by the main window; every session
// is handed the installed services when it is made (ProtocolHandler::setDesktopServices
// replaces them for one session). Every operation runs on the thread the engine calls it on:
// the "session thread" ones on the session's own thread, the "GUI thread" ones from inside
// work the engine already runs there.
class IDesktopServices
{
public:
    virtual ~IDesktopServices() = default;

    // The client's services; null until installed (a session made before has none).
    static IDesktopServices *installed();
    static void install(IDesktopServices *services);

    // Session thread.
    virtual bool isMdiEnabled() = 0;
    virtual void addToRecent(const QString &company, const QString &userId, const QString &program,
                             const QString &tableName, int serial, const QString &id, const QString &text) = 0;
    // Queued to the GUI thread.
    virtual void showSystemTrayMessage(const QString &title, const QString &text) = 0;
    virtual void showToast(const QPointer<ScreenHandler> &handler, const QString &text, int kind, int milliseconds) = 0;
    virtual void showFieldHelp(const QString &title, const QString &text) = 0;
    // A whole report run; false when no document was written.
    virtual bool generateReport(const QString &templateFile, const QString &dataFile, const QString &outputFile,
                                const std::function<bool()> &cancelled) = 0;
    virtual bool createDocumentInfo(const QString &templateName, const QString &infoName) = 0;
    virtual bool openWithDesktop(const QString &path) = 0;
    virtual bool isFileHeldByEditor(const QString &path, const QDateTime &since) = 0;
    // A started thread that ends once the workbook was saved (or after its own time limit); it
    // deletes itself when finished.
    virtual QThread *watchWorkbookUntilSaved(const QString &file) = 0;
    // The "NETBIRD_SETUP" action's answer.
    virtual QString setUpVpn(const QString &managementUrl, const QString &setupKey) = 0;
    virtual void setBackgroundScreenHandler(ScreenHandler *handler) = 0;
    virtual void handleBackgroundResponse(const QString &type, const QString &status, const QString &data) = 0;

    // GUI thread.
    // The HTML editor the handler opened for the file; null when none opened.
    virtual QObject *openEditor(ScreenHandler *handler, const QString &file, bool latin1) = 0;
    virtual bool isEditorClosed(const QObject *editor) = 0;
    // False when the handler has no current form; `id` is -1 for a name the form does not know.
    virtual bool fieldIdByName(ScreenHandler *handler, const QString &fieldName, int *id) = 0;
    // The current form's last table drop ("DRAGDROP"), Gantt drop ("DRAGZEIT") or cell
    // reference (else); false when the handler has no current form.
    virtual bool formDropOrCell(ScreenHandler *handler, const QString &action, QStringList *values) = 0;
    virtual void saveWindowGeometries() = 0;
    virtual bool dashboardShows(ScreenHandler *handler, const QString &company, const QString &database) = 0;
    virtual bool removeDashboardWidget(ScreenHandler *handler, const QString &company, const QString &database,
                                       const QString &widgetName) = 0;
    // Memory kept for closed forms goes back (the style sheet caches).
    virtual void releaseCaches() = 0;
};
