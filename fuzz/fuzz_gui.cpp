// The client under random command sequences: starts the real tesk5 (a throw-away HOME, in
// container or tab mode), runs generated programs over several runtime connections at once,
// and after each round asks a program of its own for a front call. A client that dies or leaves
// that call unanswered for 10 s has its round kept as a reproducer (one "connection<TAB>envelope"
// line per step, "DISCONNECT" for a dropped connection, "KEYS <xdotool arguments>" for typed
// keys) and is started again. Under run-x11 the client draws on that X server and the keys are
// typed with xdotool; elsewhere it draws offscreen and the keys are left out.
//
//   fuzz_gui --client tesk5 --seed 1 --sequences 20 --connections 2 --out DIR
//   run-x11 fuzz_gui --client tesk5 --minutes 60 --connections 4 --mode tab --out DIR
//   fuzz_gui --client tesk5 --replay FILE-OR-DIRECTORY [--max-rss-mb 500]
//
// A replayed reproducer passes when the client lives, answers, and its resident memory stayed
// below the limit throughout.
#include "FakeRuntime.h"
#include "FuzzedClient.h"
#include "GuiFuzzer.h"
#include "ProcessMemory.h"
#include "XDoTool.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

const QByteArray versionCall =
    "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.version\" EXPECT=\"1\"><VS/></FRONTCALL>";
constexpr int probeProgram = 1;
constexpr int freezeMs = 10000;

struct Sent
{
    int connection;
    GuiFuzzer::Step step;
};

// Keys are typed when the driver runs on an X server (run-x11 sets both).
bool onX11()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") && qgetenv("QT_QPA_PLATFORM") == "xcb";
}

class Client
{
public:
    Client(const QString &program, bool tabMode)
        : m_program(program)
        , m_tabMode(tabMode)
    {
    }

    bool start()
    {
        m_home = std::make_unique<QTemporaryDir>();
        m_port = FakeRuntime::freePort();
        // The window mode as the user left it; in container mode with the KI panel open, so the
        // module containers' panels run too.
        QSettings mode(m_home->path() + QStringLiteral("/.config/BRISEL/TESK - Brisel Desktop Client.conf"),
                       QSettings::NativeFormat);
        mode.setValue(QStringLiteral("ui/mdiEnabled"), !m_tabMode);
        mode.sync();
        if (!m_tabMode) {
            QSettings local(m_home->path() + QStringLiteral("/.tesk/settings-local.ini"), QSettings::IniFormat);
            local.setValue(QStringLiteral("AI/panelOpen"), QStringLiteral("1"));
            local.sync();
        }
        m_process = std::make_unique<QProcess>();
        m_process->setStandardOutputFile(QProcess::nullDevice());
        m_process->setStandardErrorFile(m_home->path() + QStringLiteral("/client.log"));
        if (!FakeRuntime::startClient(*m_process, m_program, m_port, {},
                                      FuzzedClient::environment(m_home->path(), onX11())))
            return false;
        m_probe = std::make_unique<FakeRuntime>();
        if (!m_probe->connectToClient(m_port, 20000))
            return false;
        m_probe->sendEnvelope(1, probeProgram,
                              "<PROGRAMSTARTUP PROGRAMNAME=\"./probe\"/><CREATEWINDOW NAME=\"probe\" ID=\"1\" "
                              "STYLE=\"main\" X=\"1\" Y=\"1\" H=\"5\" W=\"20\" SOURCE=\"p\"/><WAITFOREVENT/>");
        return probe();
    }

    // The probe program's front call is answered in time.
    bool probe()
    {
        m_probe->socket()->readAll();
        m_probe->sendEnvelope(++m_probeEnvelope, probeProgram, versionCall);
        QDeadlineTimer deadline(freezeMs);
        while (!deadline.hasExpired()) {
            const QByteArray reply = m_probe->readReply(int(deadline.remainingTime()));
            if (reply.contains("<SV>tesk5</SV>")) {
                m_probe->sendEnvelope(++m_probeEnvelope, probeProgram, "<WAITFOREVENT/>");
                return true;
            }
            if (!alive())
                return false;
        }
        return false;
    }

    bool alive() const { return m_process && m_process->state() == QProcess::Running; }
    quint16 port() const { return m_port; }
    qint64 pid() const { return m_process ? m_process->processId() : 0; }
    QString logPath() const { return m_home ? m_home->path() + QStringLiteral("/client.log") : QString(); }

    void stop()
    {
        m_probe.reset();
        if (m_process)
            FakeRuntime::stopClient(*m_process);
        m_process.reset();
    }

private:
    QString m_program;
    bool m_tabMode = false;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<FakeRuntime> m_probe;
    quint16 m_port = 0;
    int m_probeEnvelope = 1;
};

// Every thread's stack of a running process, when gdb is installed.
void saveStacks(qint64 pid, const QString &file)
{
    const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    if (gdb.isEmpty() || pid <= 0)
        return;
    QProcess process;
    process.setStandardOutputFile(file);
    process.start(gdb, {QStringLiteral("-batch"), QStringLiteral("-p"), QString::number(pid), QStringLiteral("-ex"),
                        QStringLiteral("thread apply all bt")});
    if (!process.waitForFinished(60000))
        process.kill();
}

// Activates the newest window of the client's programs (4GL windows, tab windows and module
// containers by their titles), as a user's click into it would. The window manager's list of
// its windows is read: a search through the window tree fails on a window that goes meanwhile.
void focusNewestWindow(qint64 pid)
{
    QProcess list;
    list.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")});
    if (!list.waitForFinished(5000))
        return;
    const QByteArray text = list.readAllStandardOutput();
    QByteArrayList windows = text.mid(text.indexOf('#') + 1).trimmed().split(',');
    static const QRegularExpression title(QStringLiteral("^(w[0-9]|Verkauf|Einkauf|Lager)$"));
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        const QString window = QString::fromLatin1(it->trimmed());
        QProcess owner;
        owner.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), window, QStringLiteral("getwindowname"), window});
        if (!owner.waitForFinished(5000))
            return;
        const QStringList lines = QString::fromUtf8(owner.readAllStandardOutput()).split(QLatin1Char('\n'));
        if (lines.size() >= 2 && lines.at(0).toLongLong() == pid && title.match(lines.at(1)).hasMatch()) {
            XDoTool::run({QStringLiteral("windowactivate"), window});
            return;
        }
    }
}

// Sends the steps, interleaved as recorded, over fresh connections; replies are read and dropped.
// Answers the number of envelopes sent.
int play(Client &client, const QList<Sent> &steps, int connections)
{
    int envelopes = 0;
    const bool x11 = onX11();
    std::vector<std::unique_ptr<FakeRuntime>> runtimes;
    for (int i = 0; i < connections; ++i) {
        runtimes.push_back(std::make_unique<FakeRuntime>());
        runtimes.back()->connectToClient(client.port(), 5000);
    }
    for (const Sent &sent : steps) {
        if (!client.alive())
            return envelopes;
        FakeRuntime *runtime = runtimes.at(size_t(sent.connection % connections)).get();
        if (sent.step.keys == "focus") {
            if (x11)
                focusNewestWindow(client.pid());
        } else if (!sent.step.keys.isEmpty()) {
            // To whatever window has the focus, as a user types.
            if (x11)
                XDoTool::run(QString::fromUtf8(sent.step.keys).split(QLatin1Char(' ')).mid(0, 1)
                             + QStringList{QStringLiteral("--delay"), QStringLiteral("30"),
                                           QString::fromUtf8(sent.step.keys.mid(sent.step.keys.indexOf(' ') + 1))});
        } else if (sent.step.disconnect)
            runtime->disconnectFromClient();
        else if (runtime->isConnected()) {
            runtime->sendRaw(sent.step.envelope + '\n');
            ++envelopes;
        }
        // Let the client work a little and keep the sockets drained.
        runtime->expectSilence(5);
        for (auto &each : runtimes)
            each->socket()->readAll();
    }
    return envelopes;
}

QByteArray reproducer(const QList<Sent> &steps)
{
    QByteArray text;
    for (const Sent &sent : steps)
        text += QByteArray::number(sent.connection) + '\t'
                + (sent.step.disconnect     ? QByteArray("DISCONNECT")
                   : !sent.step.keys.isEmpty() ? "KEYS " + sent.step.keys
                                               : sent.step.envelope)
                + '\n';
    return text;
}

QList<Sent> parseReproducer(const QByteArray &text, int *connections)
{
    QList<Sent> steps;
    *connections = 1;
    for (const QByteArray &line : text.split('\n')) {
        if (line.trimmed().isEmpty() || line.startsWith('#'))
            continue;
        const int tab = line.indexOf('\t');
        const int connection = tab > 0 ? line.left(tab).toInt() : 0;
        const QByteArray body = (tab > 0 ? line.mid(tab + 1) : line).trimmed();
        *connections = std::max(*connections, connection + 1);
        steps << Sent{connection, body == "DISCONNECT"      ? GuiFuzzer::Step{QByteArray(), true, {}}
                                  : body.startsWith("KEYS ") ? GuiFuzzer::Step{QByteArray(), false, body.mid(5)}
                                                             : GuiFuzzer::Step{body, false, {}}};
    }
    return steps;
}

// A reproducer passes when the client lives, answers the probe's front call, and its resident
// memory never passed this many MB while the reproducer ran.
constexpr qint64 defaultMaxRssMb = 500;

int replay(const QString &program, bool tabMode, const QString &path, qint64 maxRssMb)
{
    QStringList files;
    if (QFileInfo(path).isDir()) {
        for (const QString &name : QDir(path).entryList({QStringLiteral("*.env")}, QDir::Files, QDir::Name))
            files << QDir(path).filePath(name);
    } else {
        files << path;
    }
    int failed = 0;
    for (const QString &file : files) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "fuzz_gui: cannot read %s\n", qPrintable(file));
            ++failed;
            continue;
        }
        int connections = 1;
        const QList<Sent> steps = parseReproducer(in.readAll(), &connections);
        Client client(program, tabMode);
        const bool started = client.start();
        if (started)
            play(client, steps, connections);
        const bool answered = started && client.alive() && client.probe();
        const qint64 peakMb = peakResidentKiB(client.pid()) >> 10;
        const bool ok = answered && peakMb <= maxRssMb;
        std::printf("%s %s (peak RSS %lld MB)\n", ok ? "PASS" : "FAIL", qPrintable(QFileInfo(file).fileName()),
                    static_cast<long long>(peakMb));
        if (!ok) {
            ++failed;
            std::printf("client log: %s\n", qPrintable(client.logPath()));
        }
        client.stop();
    }
    std::printf("%d passed, %d failed\n", int(files.size()) - failed, failed);
    return failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption clientOption = FuzzedClient::addClientOption(parser);
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("First seed."), QStringLiteral("n"),
                                        QStringLiteral("1"));
    const QCommandLineOption sequencesOption(QStringLiteral("sequences"),
                                             QStringLiteral("Sequences to run (0: until --minutes)."),
                                             QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption minutesOption(QStringLiteral("minutes"), QStringLiteral("Time to run."),
                                           QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption connectionsOption(QStringLiteral("connections"),
                                               QStringLiteral("Programs running at once."), QStringLiteral("n"),
                                               QStringLiteral("2"));
    const QCommandLineOption lengthOption(QStringLiteral("length"), QStringLiteral("Steps per program."),
                                          QStringLiteral("n"), QStringLiteral("25"));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Where reproducers go."),
                                       QStringLiteral("dir"), QStringLiteral("gui-crashes"));
    const QCommandLineOption replayOption(QStringLiteral("replay"), QStringLiteral("Replay reproducers."),
                                          QStringLiteral("path"));
    const QCommandLineOption maxRssOption(QStringLiteral("max-rss-mb"),
                                          QStringLiteral("Replay: the client's resident memory may not pass this."),
                                          QStringLiteral("MB"), QString::number(defaultMaxRssMb));
    const QCommandLineOption modeOption(QStringLiteral("mode"),
                                        QStringLiteral("Where 4GL windows go: container (module containers) or tab."),
                                        QStringLiteral("mode"), QStringLiteral("container"));
    parser.addOptions({seedOption, sequencesOption, minutesOption, connectionsOption, lengthOption,
                       outOption, replayOption, maxRssOption, modeOption});
    parser.process(app);
    const QString program = parser.value(clientOption);
    const QString mode = parser.value(modeOption);
    if (mode != QLatin1String("container") && mode != QLatin1String("tab")) {
        std::fprintf(stderr, "fuzz_gui: --mode is container or tab\n");
        return 2;
    }
    const bool tabMode = mode == QLatin1String("tab");
    if (parser.isSet(replayOption))
        return replay(program, tabMode, parser.value(replayOption), parser.value(maxRssOption).toLongLong());

    const quint64 firstSeed = parser.value(seedOption).toULongLong();
    const int sequences = parser.value(sequencesOption).toInt();
    const qint64 minutes = parser.value(minutesOption).toLongLong();
    const int connections = std::max(1, parser.value(connectionsOption).toInt());
    const int length = std::max(1, parser.value(lengthOption).toInt());
    const QString out = parser.value(outOption);
    if (sequences <= 0 && minutes <= 0) {
        std::fprintf(stderr, "fuzz_gui: give --sequences or --minutes\n");
        return 2;
    }

    Client client(program, tabMode);
    if (!client.start()) {
        std::fprintf(stderr, "fuzz_gui: the client did not start or answer\n");
        return 2;
    }
    qint64 startRss = residentKiB(client.pid());
    qint64 startThreads = threadCount(client.pid());
    qint64 warmRss = -1;
    QElapsedTimer clock;
    clock.start();
    int done = 0;
    qint64 envelopes = 0;
    int deaths = 0;
    int freezes = 0;
    quint64 seed = firstSeed;
    while ((sequences > 0 && done < sequences) || (sequences <= 0 && clock.elapsed() < minutes * 60000)) {
        // One round: a program on every connection, their steps interleaved at random.
        QList<QList<GuiFuzzer::Step>> programs;
        for (int c = 0; c < connections; ++c)
            programs << GuiFuzzer(seed + quint64(c), 100 + int((seed + quint64(c)) % 1000)).sequence(length);
        QRandomGenerator order{quint32(seed)};
        QList<Sent> steps;
        QList<int> next(connections, 0);
        for (int left = connections; left > 0;) {
            const int c = int(order.bounded(quint32(connections)));
            if (next[c] >= programs[c].size())
                continue;
            steps << Sent{c, programs[c].at(next[c]++)};
            if (next[c] == programs[c].size())
                --left;
        }
        envelopes += play(client, steps, connections);
        const bool died = !client.alive();
        const bool frozen = !died && !client.probe();
        if (died || frozen) {
            died ? ++deaths : ++freezes;
            QDir().mkpath(out);
            const QString file = QStringLiteral("%1/%2-seed%3.env").arg(out, died ? "death" : "freeze").arg(seed);
            QFile save(file);
            if (save.open(QIODevice::WriteOnly))
                save.write(reproducer(steps));
            // A frozen client's threads show where it waits; gdb is optional.
            if (frozen)
                saveStacks(client.pid(), file.chopped(4) + QStringLiteral(".stacks"));
            // The client's log goes with the reproducer: its HOME is removed at the restart.
            const QString log = file.chopped(4) + QStringLiteral(".log");
            client.stop();
            QFile::remove(log);
            QFile::copy(client.logPath(), log);
            std::printf("%s at seed %llu: %s (client log %s)\n", died ? "death" : "freeze",
                        static_cast<unsigned long long>(seed), qPrintable(file), qPrintable(log));
            std::fflush(stdout);
            if (!client.start()) {
                std::fprintf(stderr, "fuzz_gui: the client did not start again\n");
                return 2;
            }
            // The memory figures compare one process with itself.
            startRss = residentKiB(client.pid());
            startThreads = threadCount(client.pid());
            warmRss = -1;
        }
        done += connections;
        seed += quint64(connections);
        // The first forms load what every later one shares (fonts, styles, icons): the
        // baseline a memory comparison needs.
        if (warmRss < 0 && !died && !frozen)
            warmRss = residentKiB(client.pid());
    }
    // Memory once every program of the rounds is gone: the client still works through the last
    // rounds' backlog for a while, frees their windows later and gives the pages back a moment
    // after the last close, so wait until it has stopped falling for ten seconds.
    qint64 endRss = residentKiB(client.pid());
    QDeadlineTimer settle(60000);
    for (int steady = 0; steady < 10 && !settle.hasExpired() && client.alive();) {
        QTest::qWait(1000);
        const qint64 now = residentKiB(client.pid());
        steady = now < endRss ? 0 : steady + 1;
        endRss = std::min(endRss, now);
    }
    // Threads beyond the start's are sessions that outlived their connection; Qt's painting
    // pool keeps idle threads for 30 s, so they are counted once those have ended.
    QDeadlineTimer poolExpiry(45000);
    while (threadCount(client.pid()) > startThreads && !poolExpiry.hasExpired() && client.alive())
        QTest::qWait(500);
    std::printf("gui fuzz (%s mode%s): %d sequences (%lld envelopes) over %d connections in %lld s, %d deaths, %d freezes, "
                "RSS %lld MB at start, %lld MB after the first round, %lld MB after; "
                "threads %lld at start, %lld after\n",
                qPrintable(mode), onX11() ? ", keys typed" : "", done, static_cast<long long>(envelopes), connections,
                static_cast<long long>(clock.elapsed() / 1000), deaths, freezes,
                static_cast<long long>(startRss >> 10), static_cast<long long>(warmRss >> 10),
                static_cast<long long>(endRss >> 10), static_cast<long long>(startThreads),
                static_cast<long long>(threadCount(client.pid())));
    std::printf("%d passed, %d failed\n", done - deaths - freezes, deaths + freezes);
    client.stop();
    return deaths + freezes == 0 ? 0 : 1;
}
