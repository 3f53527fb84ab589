#include "CommandLine.h"
#include "ContainerManager.h"
#include "CoreDumps.h"
#include "CrashingMessageHandler.h"
#include "DashboardSettings.h"
#include "DisplaySettings.h"
#include "FileHelpers.h"
#include "HeapRelease.h"
#include "HeadlessPlatform.h"
#include "HilfeChatClient.h"
#include "IncidentArchive.h"
#include "Incidents.h"
#include "InstallVerifier.h"
#include "LogCategories.h"
#include "MainFrame.h"
#include "MainLog.h"
#include "ResourceFont.h"
#include "ScreenHandler.h"
#include "Settings.h"
#include "SettingsFileWriter.h"
#include "SettingsRepair.h"
#include "StartupScale.h"
#include "StoreNames.h"
#include "WebModule.h"
#include "WorkingDirectory.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QModelIndex>
#include <QSettings>
#include <QStringList>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#ifndef TESK_COMMIT_ID
#define TESK_COMMIT_ID "0000000"
#endif

namespace {

constexpr quint16 defaultPort = 1350;

bool envEmpty(const char *name)
{
    return qEnvironmentVariableIsEmpty(name);
}

// TESK_LISTEN_PORT when it is a decimal number from 1024 to 65535, else the default.
quint16 listenPort()
{
    bool ok = false;
    const uint port = qEnvironmentVariable("TESK_LISTEN_PORT").toUInt(&ok, 10);
    return ok && port >= 1024 && port <= 65535 ? quint16(port) : defaultPort;
}

int runVerify(int argc, char *argv[])
{
    TESK::setApplicationNames();
    QCoreApplication app(argc, argv);
    const InstallVerifier::Result result = InstallVerifier::runWithSummary();
    return !result.error.isEmpty() || !result.missing.isEmpty() || !result.mismatched.isEmpty() ? 1 : 0;
}

void writeStartupLines()
{
    const QStringList arguments = QCoreApplication::arguments();
    std::fprintf(stderr, "[STARTUP] %s pid=%lld cwd=%s args=%s\n",
                 QDateTime::currentDateTime().toString(Qt::ISODate).toLocal8Bit().constData(),
                 static_cast<long long>(QCoreApplication::applicationPid()),
                 QDir::currentPath().toLocal8Bit().constData(),
                 arguments.join(QStringLiteral(" | ")).toLocal8Bit().constData());
    const QFileInfo binary(QCoreApplication::applicationFilePath());
    std::fprintf(stderr, "[STARTUP] binary=%s mtime=%s size=%lld commit=%s\n",
                 binary.absoluteFilePath().toLocal8Bit().constData(),
                 binary.lastModified().toString(Qt::ISODate).toLocal8Bit().constData(),
                 static_cast<long long>(binary.size()), TESK_COMMIT_ID);
    std::fflush(stderr);
}

// A client killed while it wrote the settings leaves the writer's scratch files behind. Nothing
// reads them, and every writer takes the lock this takes, so they go once the port listens: each
// lock is synced to disk, which a busy disk made the slowest step before the port.
void removeSettingsScratchFiles()
{
    TESK::removeScratchFiles(TESK::getPathToSettingsIni() + QStringLiteral("settings.ini"));
    TESK::removeScratchFiles(TESK::getPathToSettingsIni() + QStringLiteral("settings-local.ini"));
}

void repairSettings()
{
    QFile file(TESK::getPathToSettingsIni() + QStringLiteral("settings.ini"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString raw = QString::fromUtf8(file.readAll());
    file.close();
    if (TESK::sanitizeIniContent(raw, nullptr) == raw)
        return;
    std::fprintf(stderr, ">>> STARTUP: Corruption detected in settings.ini, rewriting clean version\n");
    // The repair writes the clean text through a temporary file, so a failed write keeps the old one.
    TESK::repairSettingsIni();
}

void checkInstallation()
{
    const QString manifest = TESK::applicationDir() + QStringLiteral("/manifest.sha256");
    if (!QFileInfo::exists(manifest))
        return;
    QSettings store(TESK::storeOrganisation(TESK::SettingsStore::Install),
                    TESK::storeApplication(TESK::SettingsStore::Install));
    const QString mtime = QFileInfo(manifest).lastModified().toString(Qt::ISODate);
    if (store.value(QStringLiteral("Install/lastManifestVerifiedMtime")).toString() == mtime)
        return;
    const InstallVerifier::Result result = InstallVerifier::run();
    store.setValue(QStringLiteral("Install/lastVerifyMissing"), qint64(result.missing.size()));
    store.setValue(QStringLiteral("Install/lastVerifyMismatched"), qint64(result.mismatched.size()));
    store.setValue(QStringLiteral("Install/lastVerifyChecked"), result.filesChecked);
    store.setValue(QStringLiteral("Install/lastVerifyAt"), QDateTime::currentDateTime().toString(Qt::ISODate));
    if (!result.error.isEmpty() || !result.missing.isEmpty() || !result.mismatched.isEmpty()) {
        std::fprintf(stderr, ">>> STARTUP: Installation verify FAILED: %lld missing, %lld mismatched. See verify.log\n",
                     static_cast<long long>(result.missing.size()), static_cast<long long>(result.mismatched.size()));
    } else {
        store.setValue(QStringLiteral("Install/lastManifestVerifiedMtime"), mtime);
        std::fprintf(stderr, ">>> STARTUP: Installation verify OK (%d files)\n", int(result.filesChecked));
    }
    store.sync();
}

int savedCoordinate(const char *key)
{
    bool ok = false;
    const int value = TESK::readSettingsFromIni(QStringLiteral("Brisel AG"), QString::fromLatin1(key)).toInt(&ok, 10);
    return ok ? value : 0;
}

[[noreturn]] void endProcess(int status)
{
    std::fflush(stderr);
    std::_Exit(status);
}

} // namespace

int main(int argc, char *argv[])
{
    // Before any password exists: the crash handler writes the report, a core would hold it.
    TESK::disableCoreDumps();
    TESK::limitHeapRetention();
    if (envEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    if (envEmpty("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime"))) {
        qputenv("TZ", ":/etc/localtime");
        tzset();
    }

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (CommandLine::parse(arguments).verify)
        return runVerify(argc, argv);

    // The old log is cut and trimmed before standard error is sent into it.
    const char *logPath = getLogFilePath();
    const QString logFile = QString::fromLocal8Bit(logPath);
    detectPreviousCrash(logFile);
    trimLogFile(logFile);
    if (attachStderrTo(logPath))
        writeStartBanner();

    prepareCrashDialog(logPath);
    installCrashHandlers();
    // The trace switches open their subsystems' logging categories.
    TESK::applyTraceLoggingRules();

    TESK::setApplicationNames();
    QCoreApplication::setApplicationVersion(TESK::clientVersion());

    if (TESK::getGraphicSettings() == 0)
        QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
    // No shared GL context here: it would load OpenGL (and with it mesa and LLVM) into every
    // client; the web module sets up what the web engine needs when the first web view is made.
    // What the engine reads from the environment is set now, while no other thread reads it.
    WebModule::prepareProcess();
    if (qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0)
        qputenv("QT_QPA_PLATFORM", "xcb");
    StartupScale::apply();

    if (envEmpty("QT_QPA_PLATFORMTHEME"))
        qputenv("QT_QPA_PLATFORMTHEME", "gtk3");
    auto *app = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    TESK::markAppStart();
    if (TESK::isUpdateInProgress()) {
        const QString text = QStringLiteral("TESK5 is being updated. Please wait a moment, then start it again.");
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        // Without a screen nobody could press OK.
        if (!isHeadlessPlatform())
            QMessageBox::information(nullptr, QStringLiteral("TESK5"), text, QMessageBox::Ok);
        delete app;
        endProcess(0);
    }

    checkPreviousSession(logFile);
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, removeSessionMarker, Qt::DirectConnection);

    writeStartupLines();

    ScreenHandler::setSearchPaths();

    auto *translator = new QTranslator(app);
    const QLocale locale = QLocale::system();
    const QString qtName = QStringLiteral("qt_") + QLocale::languageToCode(locale.language()) + QLatin1Char('_')
                           + QLocale::territoryToCode(locale.territory());
    if (translator->load(qtName, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);

    TESK::provideResourceFont(QStringLiteral(":/font/OpenSans-Regular.ttf"));
    TESK::provideResourceFont(QStringLiteral(":/font/OpenSans-Semibold.ttf"));
    QApplication::setFont(TESK::applicationFont());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":pics/tesk.png")));
    QGuiApplication::setDesktopFileName(QStringLiteral("tesk5"));

    // 1337 refocuses a field; 1400 and 1401 are handled like key press and release.
    for (int type : {1337, 1400, 1401})
        QEvent::registerEventType(type);
    qRegisterMetaType<QStringList>("QStringList");
    qRegisterMetaType<QModelIndex>("QModelIndex");
    qRegisterMetaType<QDomDocument>("QDomDocument");
    qRegisterMetaType<QDomElement>("QDomElement");

    repairSettings();
    checkInstallation();
    // Their lines are on disk before the port opens.
    std::fflush(stderr);

    const quint16 port = listenPort();
    auto *mainFrame = new MainFrame(nullptr, port);
    removeSettingsScratchFiles();
    mainFrame->move(TESK::widgetPositionValidate(savedCoordinate("posX"), savedCoordinate("posY")));
    MainFrame::progName = argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString();

    QSettings defaults;
    if (defaults.contains(QStringLiteral("ui/mdiEnabled"))) {
        qCDebug(lcShell) << "TESK5 MDI mode from settings:" << ContainerManager::instance()->isMdiEnabled();
    } else {
        ContainerManager::instance()->setMdiEnabled(true);
        qCDebug(lcShell) << "TESK5 MDI mode enabled (first-run default)";
    }

    HilfeChatClient::checkStatus({});
    DashboardSettings::migrateFromSettingsIni();

    if (mainFrame->listensAtStart()) {
        mainFrame->show();
        mainFrame->adjustSize();
        mainFrame->activateWindow();
        mainFrame->raise();
    } else if (isHeadlessPlatform()) {
        // The port-in-use dialog's Quit would end the client; without a screen nobody can press it.
        removeSessionMarker();
        endProcess(1);
    }

    app->installEventFilter(mainFrame);
    installCrashingMessageHandler();
    TESK::cleanupFiles();

    auto *crashUpload = new QTimer(app);
    crashUpload->setSingleShot(true);
    crashUpload->setTimerType(Qt::CoarseTimer);
    QObject::connect(crashUpload, &QTimer::timeout, app, uploadPendingCrashToCentral);
    crashUpload->start(8000);
    auto *rotation = new QTimer(app);
    QObject::connect(rotation, &QTimer::timeout, app, rotateMainLog);
    rotation->start(60000);
    auto *heartbeat = new QTimer(app);
    QObject::connect(heartbeat, &QTimer::timeout, app, writeHeartbeat);
    heartbeat->start(10000);

    // No destructor of any window, thread or static object runs: what must persist is written.
    endProcess(QApplication::exec());
}
