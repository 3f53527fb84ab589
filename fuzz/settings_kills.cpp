// The client killed again and again while a runtime writes its settings. Each round a runtime
// sends settings writes (the whole settings.ini, a merge of the server's copy, and front calls
// that write settings-local.ini) and the client is killed with SIGKILL after a random moment.
// The client is started again and, once it answers, the settings folder is checked: it holds
// nothing but settings.ini, settings-local.ini and their locks; both files read back; and
// settings.ini holds the version of the last acknowledged write or of one sent after it, whole.
//
//   fuzz_settings_kills [--kills 1000] [--seed 1] [--client tesk5]
#include "FakeRuntime.h"
#include "FuzzedClient.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

constexpr int programId = 7;
// Forty padded lines make the file about 3 KB, so a write cut short or mixed from two versions
// shows in the pad values and not only in the version line.
constexpr int padKeys = 40;
// dashboard_settings.ini: the client marks the one-time move of the dashboard settings at start.
const QStringList expectedNames = {QStringLiteral("settings.ini"), QStringLiteral("settings-local.ini"),
                                   QStringLiteral("settings.ini.lock"), QStringLiteral("settings-local.ini.lock"),
                                   QStringLiteral("dashboard_settings.ini")};
// main() expects each of these keys to be either missing or "2", and removes them from the file
// after every kill.
const QStringList localKeys = {QStringLiteral("stdTableProg"), QStringLiteral("stdDocumentProg")};

// The values go into the markup as they are, without escaping, so they must hold no markup
// characters of their own.
QByteArray frontCall(const QByteArray &name, const QList<QByteArray> &values)
{
    QByteArray vs;
    for (const QByteArray &value : values)
        vs += "<V>" + value + "</V>";
    return "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"" + name + "\" EXPECT=\"2\"><VS>" + vs + "</VS></FRONTCALL><WAITFOREVENT/>";
}

// The settings of one version: every key names it, so a file mixed of two versions shows.
QByteArray settingsText(int version)
{
    // Line breaks travel as the marker |NL|. Version 3 starts "[a]|NL|version=3|NL|pad0=v3-0-xxx",
    // and main() later reads these entries back as a/version and a/pad0.
    QByteArray text = "[a]|NL|version=" + QByteArray::number(version) + "|NL|";
    for (int i = 0; i < padKeys; ++i)
        text += "pad" + QByteArray::number(i) + "=v" + QByteArray::number(version) + "-" + QByteArray::number(i)
                + "-" + QByteArray(64, 'x') + "|NL|";
    return text;
}

// One client process and the runtime connected to it, replaced as a pair at every start. Program
// path and environment outlive the process, so each run meets the settings folder the killed one
// left behind.
class Client
{
public:
    Client(const QString &program, const QProcessEnvironment &environment)
        : m_program(program)
        , m_environment(environment)
    {
    }

    // May be called again after a failed attempt: assigning the new QProcess destroys the old one,
    // which ends a process that is still running.
    bool start()
    {
        m_process = std::make_unique<QProcess>();
        m_process->setStandardOutputFile(QProcess::nullDevice());
        // Errors are dropped unless KILLS_LOG names a file. It is opened for appending, so the
        // output of all runs collects there.
        m_process->setStandardErrorFile(qEnvironmentVariable("KILLS_LOG", QProcess::nullDevice()), QIODevice::Append);
        m_port = FakeRuntime::freePort();
        if (!FakeRuntime::startClient(*m_process, m_program, m_port, {}, m_environment))
            return false;
        m_runtime = std::make_unique<FakeRuntime>();
        if (!m_runtime->connectToClient(m_port, 20000))
            return false;
        m_runtime->sendEnvelope(1, programId,
                                "<PROGRAMSTARTUP PROGRAMNAME=\"./settings\"/><CREATEWINDOW NAME=\"w\" ID=\"1\" "
                                "STYLE=\"main\" X=\"1\" Y=\"1\" H=\"5\" W=\"20\" SOURCE=\"s\"/><WAITFOREVENT/>");
        // A connection alone proves little. Only a client that handles a front call and names
        // itself tesk5 counts as started.
        return call(frontCall("ui.tesk.version", {})).contains("<SV>tesk5</SV>");
    }

    // Sends a front call and waits for its result; empty when none came in time.
    QByteArray call(const QByteArray &commands, int timeoutMs = 20000)
    {
        // readReply() is not told which command it answers, so no reply of an earlier send() may
        // be outstanding. main() keeps to this by using send() only for the last command before a
        // kill.
        send(commands);
        return m_runtime->readReply(timeoutMs);
    }
    void send(const QByteArray &commands) { m_runtime->sendEnvelope(1, programId, commands); }

    void kill()
    {
        // Without a running process processId() is 0, and kill(0, SIGKILL) would hit the process
        // group of this test itself.
        if (m_process && m_process->state() == QProcess::Running) {
            ::kill(pid_t(m_process->processId()), SIGKILL);
            // Waiting until the process is gone makes sure it writes nothing more while main()
            // reads and edits its files.
            m_process->waitForFinished(20000);
        }
        m_runtime.reset();
        m_process.reset();
    }

    // The orderly end after the last round, in contrast to kill(): the runtime disconnects first,
    // then the client is asked to stop.
    void stop()
    {
        m_runtime.reset();
        if (m_process)
            FakeRuntime::stopClient(*m_process);
        m_process.reset();
    }

private:
    QString m_program;
    QProcessEnvironment m_environment;
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<FakeRuntime> m_runtime;
    quint16 m_port = 0;
};

// An empty reply, as after a timeout, counts as not acknowledged.
bool acknowledged(const QByteArray &reply)
{
    return reply.contains("<SV>0</SV>");
}

} // namespace

// Returns 0 when every round passed, 1 when some round failed, and 2 when the client does not
// start at the beginning or fails twice in a row after a kill.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption clientOption = FuzzedClient::addClientOption(parser);
    const QCommandLineOption killsOption(QStringLiteral("kills"), QStringLiteral("Kills to make."), QStringLiteral("n"),
                                         QStringLiteral("1000"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Seed of the kill moments."),
                                        QStringLiteral("n"), QStringLiteral("1"));
    parser.addOptions({killsOption, seedOption});
    parser.process(app);
    const int kills = parser.value(killsOption).toInt();
    // The same generator also picks the local call in the write loop, so the number of steps that
    // fit before one kill shifts the later draws.
    QRandomGenerator random(parser.value(seedOption).toUInt());

    // Declared before the client, so the folder is removed only after the client object is gone.
    QTemporaryDir home;
    const QProcessEnvironment environment = FuzzedClient::environment(home.path());
    const QDir settingsDir(home.path() + QStringLiteral("/.tesk"));
    const QString settingsIni = settingsDir.filePath(QStringLiteral("settings.ini"));
    const QString localIni = settingsDir.filePath(QStringLiteral("settings-local.ini"));

    Client client(parser.value(clientOption), environment);
    if (!client.start()) {
        std::fprintf(stderr, "fuzz_settings_kills: the client did not start or answer\n");
        return 2;
    }
    // Both numbers carry over from round to round: version is the highest one sent so far, acked
    // the lowest one settings.ini may still hold.
    int version = 0;
    int acked = 0;
    qint64 writes = 0;
    int failures = 0;
    QMap<QString, int> leftovers;
    QElapsedTimer total;
    total.start();
    for (int kill = 1; kill <= kills; ++kill) {
        // Writes until the kill moment; the last one is sent and not waited for.
        const int killAfterMs = int(random.bounded(300u));
        QElapsedTimer clock;
        clock.start();
        int sent = version;
        for (int step = 0;; ++step) {
            // Decided once per step, before its commands are built. With a kill moment of 0 ms the
            // very first step is the last, and the round consists of a single unanswered write.
            const bool last = clock.elapsed() >= killAfterMs;
            QList<QByteArray> commands;
            const int kind = step % 3;
            if (kind == 0) {
                // Only this kind raises the version. It counts as sent even if the kill comes
                // before the client has handled it.
                commands << frontCall("ui.tesk.action", {"SETSETTINGS", settingsText(++sent), "1"});
            } else if (kind == 1) {
                // The server's copy in chunks, merged by the last: the local values win, so
                // the version stays.
                const QByteArray text = settingsText(sent + 1);
                // The text carries sent + 1 while sent stays as it is. Should a server value win
                // the merge, the file would hold a version above sent and fail the range check
                // below. The cut falls anywhere, even inside a key, so the client has to join the
                // chunks before reading them.
                const qsizetype half = text.size() / 2;
                commands << frontCall("ui.tesk.action", {"SETSETTINGS_START"})
                         << frontCall("ui.tesk.action", {"SETSETTINGS_CHUNK", text.left(half)})
                         << frontCall("ui.tesk.action", {"SETSETTINGS_CHUNK", text.mid(half)})
                         << frontCall("ui.tesk.action", {"SETSETTINGS_END"});
            } else {
                commands << frontCall(random.bounded(2u) ? "ui.tesk.getstdtableprog" : "ui.tesk.getstdocumentprog", {});
            }
            bool ok = true;
            for (qsizetype c = 0; c < commands.size(); ++c) {
                // Counts every command, so one merge adds four.
                ++writes;
                // The earlier commands of the last step are still waited for. In a merge the start
                // and both chunks are answered and only the end is left open, so the kill can fall
                // into the merge itself.
                if (last && c == commands.size() - 1) {
                    client.send(commands.at(c));
                    break;
                }
                ok = ok && acknowledged(client.call(commands.at(c)));
            }
            if (last)
                break;
            // Reached only by steps that were answered in full, so the write left open at the kill
            // never raises the lower bound.
            if (ok && kind == 0)
                acked = sent;
        }
        client.kill();

        // Checked before the restart can repair anything: both files read back.
        QSettings localBefore(localIni, QSettings::IniFormat);
        // A missing file or key passes, since the kill may come before its first write. A file
        // that does not parse, or a key with a value other than "2", fails.
        bool localWhole = !QFile::exists(localIni) || localBefore.status() == QSettings::NoError;
        for (const QString &key : localKeys)
            localWhole = localWhole && localBefore.value(key, QStringLiteral("2")).toString() == QLatin1String("2");
        if (!localWhole) {
            std::printf("kill %d: settings-local.ini does not read back as written\n", kill);
            ++failures;
        }
        // The next run writes the program choices again.
        {
            // Safe to rewrite without the lock, as no client runs here. Without the two keys the
            // next round has something to write to settings-local.ini again.
            QFile in(localIni);
            if (in.open(QIODevice::ReadOnly)) {
                QByteArray kept;
                for (const QByteArray &line : in.readAll().split('\n')) {
                    if (!line.startsWith("stdTableProg=") && !line.startsWith("stdDocumentProg="))
                        kept += line + '\n';
                }
                in.close();
                QSaveFile out(localIni);
                if (out.open(QIODevice::WriteOnly)) {
                    // Splitting text that ends in a newline yields an empty last piece, which gets
                    // a newline too. "a=1\nstdTableProg=2\n" becomes "a=1\n\n", and dropping the
                    // last byte restores "a=1\n".
                    out.write(kept.chopped(1));
                    out.commit();
                }
            }
        }

        // A failed start is counted and tried once more. A second failure ends the test, as
        // further rounds could check nothing.
        if (!client.start()) {
            std::printf("kill %d: the client did not start again\n", kill);
            ++failures;
            if (!client.start())
                return 2;
        }
        // Hidden files are listed too, as a temporary file may have a name that starts with a dot.
        const QStringList names = settingsDir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        QStringList unexpected;
        for (const QString &name : names) {
            if (!expectedNames.contains(name)) {
                unexpected << name;
                QString pattern = name;
                // Random six-character endings are masked, so leftovers of one kind are counted
                // together: settings.ini.Ab3dE9 becomes settings.ini.XXXXXX.
                pattern.replace(QRegularExpression(QStringLiteral("\\.[A-Za-z0-9]{6}(?=\\.|$)")), QStringLiteral(".XXXXXX"));
                ++leftovers[pattern];
            }
        }
        QSettings settings(settingsIni, QSettings::IniFormat);
        // Read after the restart, so repairs the client makes at start count in its favour. 0
        // means no version was found, which is in range only while nothing has been acknowledged.
        const int found = settings.value(QStringLiteral("a/version"), 0).toInt();
        bool whole = settings.status() == QSettings::NoError;
        for (int i = 0; i < padKeys && found > 0; ++i) {
            const QString expected = QStringLiteral("v%1-%2-").arg(found).arg(i) + QString(64, QLatin1Char('x'));
            whole = whole && settings.value(QStringLiteral("a/pad%1").arg(i)).toString() == expected;
        }
        // With acked 4 and sent 6, the versions 4, 5 and 6 pass. 3 would be an acknowledged write
        // that was lost, 7 a server value that won a merge.
        const bool inRange = found >= acked && found <= sent;
        if (!unexpected.isEmpty() || !whole || !inRange) {
            ++failures;
            std::printf("kill %d: left %s; settings.ini version %d (acknowledged %d, sent %d)%s\n", kill,
                        qPrintable(unexpected.join(QLatin1Char(' '))), found, acked, sent, whole ? "" : ", not whole");
        }
        // Numbers are not reused, even if their write was lost. What was found becomes the new
        // lower bound, also after a failure, so one lost write is reported once and not in every
        // later round.
        version = sent;
        acked = found;
        if (kill % 50 == 0) {
            std::printf("%d kills, %lld writes sent, %d failures, %lld s\n", kill, static_cast<long long>(writes),
                        failures, static_cast<long long>(total.elapsed() / 1000));
            std::fflush(stdout);
        }
    }
    client.stop();
    std::printf("settings kills: %d kills, %lld writes sent, %d failures in %lld s\n", kills,
                static_cast<long long>(writes), failures, static_cast<long long>(total.elapsed() / 1000));
    for (auto it = leftovers.cbegin(); it != leftovers.cend(); ++it)
        std::printf("  left over %d times: %s\n", it.value(), qPrintable(it.key()));
    return failures == 0 ? 0 : 1;
}
