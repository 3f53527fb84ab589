#include "CrashingMessageHandler.h"
#include "HeadlessPlatform.h"
#include "Incidents.h"
#include "MainFrame.h"
#include "SettingsRepair.h"
#include "WorkingDirectory.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>

#include <cstdio>

namespace {

constexpr quint16 defaultPort = 1350;

// TESK_LISTEN_PORT; 0 when the value is no port. The main window itself listens on a port
// given with "-p".
quint16 listenPort()
{
    const QString text = qEnvironmentVariable("TESK_LISTEN_PORT");
    if (text.trimmed().isEmpty())
        return defaultPort;
    bool ok = false;
    const uint port = text.trimmed().toUInt(&ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Before any settings or data-directory access: these names place them.
    QCoreApplication::setOrganizationName(QStringLiteral("BRISEL"));
    QCoreApplication::setApplicationName(QStringLiteral("TESK - Brisel Desktop Client"));
    QApplication app(argc, argv);
    installCrashingMessageHandler();

    TESK::markAppStart();
    if (TESK::isUpdateInProgress()) {
        const QString text = QStringLiteral("TESK5 is being updated. Please wait a moment, then start it again.");
        fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        if (!isHeadlessPlatform())
            QMessageBox::information(nullptr, QStringLiteral("TESK5"), text);
        return 1;
    }

    // A settings.ini damaged by an earlier run must not reach the forms or the server.
    TESK::repairSettingsIni();

    const QStringList arguments = QCoreApplication::arguments();
    const quint16 port = listenPort();
    if (port == 0) {
        fprintf(stderr, "TESK5: invalid listening port\n");
        return 2;
    }

    MainFrame mainFrame;
    MainFrame::progName = arguments.value(0);
    // "-p" with this very port: the main window listens on it already; a second listener
    // would find it taken and stop the client.
    const bool listening = mainFrame.listensOn(port) || (!mainFrame.portInUse() && mainFrame.listenToPort(port));
    if (!listening) {
        // Its dialog's Quit ends the client; without a screen nobody could press it.
        if (isHeadlessPlatform())
            return 1;
        app.exec();
        return 1;
    }
    mainFrame.show();
    return app.exec();
}
