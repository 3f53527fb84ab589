// The updater's web download of a 200 MB package (TESK_BENCH_SMALL=1: 8 MB) from a loopback
// server in its own thread, beside a bare QNetworkAccessManager GET written to a file, and the
// resident memory the download adds at its peak. The figures are for reading, not gating.

#include "LoopbackHttpServer.h"
#include "ProcessMemory.h"
#include "Settings.h"
#include "TESKUpdate.h"
#include "TestEnvironment.h"
#include "WorkingDirectory.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

int main(int argc, char *argv[])
{
    TestEnvironment environment;
    setClientApplicationNames();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const bool small = qEnvironmentVariableIntValue("TESK_BENCH_SMALL") == 1;
    const qint64 size = small ? qint64(8) << 20 : qint64(200) << 20;

    QTemporaryDir dir;
    const QString body = dir.filePath(QStringLiteral("package.zip"));
    {
        QFile file(body);
        file.open(QIODevice::WriteOnly);
        QRandomGenerator generator(5);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 written = 0; written < size; written += block.size()) {
            generator.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            file.write(block);
        }
    }

    // Read once, so both downloads find it in the page cache.
    {
        QFile file(body);
        file.open(QIODevice::ReadOnly);
        while (!file.read(1 << 20).isEmpty()) {
        }
    }

    // The server runs in a thread of its own, as a remote one would.
    QThread serverThread;
    serverThread.start();
    LoopbackHttpServer *server = nullptr;
    QObject inServerThread;
    inServerThread.moveToThread(&serverThread);
    QMetaObject::invokeMethod(
        &inServerThread,
        [&] {
            server = new LoopbackHttpServer(404);
            server->listen();
            LoopbackHttpServer::Response answer;
            answer.bodyFile = body;
            server->setResponse("/downloads/TESK5UpdateLin.zip", answer);
        },
        Qt::BlockingQueuedConnection);
    const QString base = server->baseUrl();

    // Bare: one GET, every arrival written to a file.
    QElapsedTimer timer;
    timer.start();
    {
        QNetworkAccessManager network;
        QFile out(dir.filePath(QStringLiteral("bare.zip")));
        out.open(QIODevice::WriteOnly);
        QNetworkReply *reply = network.get(QNetworkRequest(QUrl(base + QStringLiteral("downloads/TESK5UpdateLin.zip"))));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::readyRead, [&] { out.write(reply->readAll()); });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        out.write(reply->readAll());
        delete reply;
    }
    const qint64 bareNs = timer.nsecsElapsed();
    const qint64 bareBytes = QFileInfo(dir.filePath(QStringLiteral("bare.zip"))).size();

    // The updater's download; with no package checksum in play it ends right after the transfer.
    TESK::setApplicationDir(dir.filePath(QStringLiteral("inst/bin")));
    QDir().mkpath(TESK::applicationDir());
    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("downloadBaseUrl"), base);
    TESKUpdate updater{QString(), QString(), QString()};
    const qint64 rssBefore = residentKiB();
    resetPeakResidentKiB();
    timer.restart();
    updater.loadBinaryFromWebserver();
    const QString log = TESK::getTemplateDir() + QStringLiteral("/logs/patchlog.log");
    while (updater.buttonText() != QLatin1String("&Close"))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 oursNs = timer.nsecsElapsed();
    const qint64 peakGrowth = peakResidentKiB() - rssBefore;
    QFile patchlog(log);
    patchlog.open(QIODevice::ReadOnly);
    const bool complete = patchlog.readAll().contains(QStringLiteral("[DEBUG] Download vollstaendig: %1 Bytes").arg(size).toUtf8());

    QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();

    std::printf("bench_updaterdownload: %.0f MB over loopback\n", double(size) / (1 << 20));
    std::printf("  TESKUpdate web download %8.1f ms  (%s)\n", oursNs / 1e6, complete ? "ok" : "FAILED");
    std::printf("  bare QNAM GET to a file %8.1f ms  (%s)\n", bareNs / 1e6, bareBytes == size ? "ok" : "FAILED");
    std::printf("  ratio %.2fx (goal <= 1.2x)\n", double(oursNs) / double(bareNs));
    std::printf("  peak resident growth %.1f MiB (goal <= 32 MiB)\n", peakGrowth / 1024.0);
    return complete && bareBytes == size ? 0 : 1;
}
