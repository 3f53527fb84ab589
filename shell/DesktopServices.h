#pragma once

#include "IDesktopServices.h"

// The client's desktop services behind the engine's interface: the window manager, the
// universal search, the toasts and field help, reports and documents, the HTML editor, the
// forms, the VPN installer, the style caches and the background channel. Stateless; one for
// the process (instance()), handed by the main window to its listener's sessions.
class DesktopServices : public IDesktopServices
{
public:
    static DesktopServices *instance();

    bool isMdiEnabled() override;
    void addToRecent(const QString &company, const QString &userId, const QString &program, const QString &tableName,
                     int serial, const QString &id, const QString &text) override;
    void showSystemTrayMessage(const QString &title, const QString &text) override;
    void showToast(const QPointer<ScreenHandler> &handler, const QString &text, int kind, int milliseconds) override;
    void showFieldHelp(const QString &title, const QString &text) override;
    bool generateReport(const QString &templateFile, const QString &dataFile, const QString &outputFile,
                        const std::function<bool()> &cancelled) override;
    bool createDocumentInfo(const QString &templateName, const QString &infoName) override;
    bool openWithDesktop(const QString &path) override;
    bool isFileHeldByEditor(const QString &path, const QDateTime &since) override;
    QThread *watchWorkbookUntilSaved(const QString &file) override;
    QString setUpVpn(const QString &managementUrl, const QString &setupKey) override;
    void setBackgroundScreenHandler(ScreenHandler *handler) override;
    void handleBackgroundResponse(const QString &type, const QString &status, const QString &data) override;

    QObject *openEditor(ScreenHandler *handler, const QString &file, bool latin1) override;
    bool isEditorClosed(const QObject *editor) override;
    bool fieldIdByName(ScreenHandler *handler, const QString &fieldName, int *id) override;
    bool formDropOrCell(ScreenHandler *handler, const QString &action, QStringList *values) override;
    void saveWindowGeometries() override;
    bool dashboardShows(ScreenHandler *handler, const QString &company, const QString &database) override;
    bool removeDashboardWidget(ScreenHandler *handler, const QString &company, const QString &database,
                               const QString &widgetName) override;
    void releaseCaches() override;
};
