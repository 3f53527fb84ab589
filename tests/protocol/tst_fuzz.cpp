#include "TestMain.h"

#include "BuiltPaths.h"
#include "MutatedEnvelopes.h"
#include "ScreenHandler.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

namespace {

// The code under test writes trace lines for almost every command; thousands of envelopes
// would flood the test log, so standard error goes to /dev/null while the loop runs.
class SilencedStderr
{
public:
    SilencedStderr()
    {
        fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        FILE *sink = fopen("/dev/null", "w");
        if (sink) {
            dup2(fileno(sink), STDERR_FILENO);
            fclose(sink);
        }
    }
    ~SilencedStderr()
    {
        fflush(stderr);
        if (m_saved >= 0) {
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
        }
    }

private:
    int m_saved = -1;
};

QtMessageHandler g_previousHandler = nullptr;
int g_skipLines = 0;

void countingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("fuzz: skipped envelope"))) {
        ++g_skipLines;
        return;
    }
    // Warnings of the framework and the parser are expected here; keep the log readable.
    if (type == QtDebugMsg || type == QtWarningMsg || type == QtInfoMsg)
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

class TestFuzz : public QObject
{
    Q_OBJECT

public:
    // Before the application and the test object exist.
    static void initMain() { ScreenHandler::setRecording(true); }

private slots:
    void mutatedEnvelopesNeverCrash();
};

void TestFuzz::mutatedEnvelopesNeverCrash()
{
    const QString dir = builtPath("TESK_TEST_SOURCE_DIR") + QStringLiteral("/tests/protocol/data/parser");
    QVERIFY2(QFileInfo(dir).isDir(), qPrintable(dir));
    QList<QByteArray> seeds;
    for (const QString &name : QDir(dir).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        QFile file(QDir(dir).filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        seeds.append(file.readAll());
    }
    QVERIFY(seeds.size() >= 8);

    constexpr int kEnvelopes = 3000;
    // A fresh screen handler after as many envelopes as there are seeds and one more: each
    // seed's commands still meet what every other seed's left behind, while the windows of a
    // hundred envelopes no longer pile up in one handler, which made each next command slower
    // (half of this test's processor time went to that).
    const int renewEvery = int(seeds.size()) + 1;
    g_skipLines = 0;
    g_previousHandler = qInstallMessageHandler(countingHandler);
    QElapsedTimer timer;
    timer.start();
    mutated::Counts counts;
    {
        SilencedStderr silence;
        counts = mutated::run(seeds, kEnvelopes, renewEvery);
    }
    qInstallMessageHandler(g_previousHandler);
    const int dispatched = counts.dispatched;
    const int skipped = counts.skipped;
    const int fatalPath = counts.fatalPath;
    // The time is a figure for the log (bench_fuzz measures it); a hang ends at the test's timeout.
    qInfo("fuzz: %d envelopes in %lld ms: %d dispatched (%d commands declined), %d skipped, %d not run (ERR)",
          kEnvelopes, timer.elapsed(), dispatched, counts.declined, skipped, fatalPath);
    QCOMPARE(dispatched + skipped + fatalPath, kEnvelopes);
    QCOMPARE(g_skipLines, skipped);
    // Both roads must really be exercised by the mutations.
    QVERIFY(dispatched > kEnvelopes / 5);
    QVERIFY(skipped > kEnvelopes / 10);
}

TESK_TEST_MAIN(TestFuzz)
#include "tst_fuzz.moc"
