#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTcpSocket>

#include <functional>

// A stand-in for the 4GL runtime: connects to the client's port on loopback, sends handshake
// lines and envelopes, and reads the client's replies. Every wait spins the caller's event
// loop up to a deadline, so it works both against a client in the same process (listener on
// the test's GUI thread) and against a `tesk5` child process.
//
//     FakeRuntime runtime;
//     QVERIFY(runtime.connectToClient(port));
//     QCOMPARE(runtime.ask("PROTOCOL?"), QByteArray("UIVERSION 1.0"));
//     runtime.sendEnvelope(1, 4711, "<PROGRAMSTARTUP PROGRAMNAME=\"demo\"/>");
//     QByteArray reply = runtime.readReply();   // up to the end of the TRIGGERED element
//
// Replies on a listener connection are Latin-1 unless the program announced a UTF-8
// DB_LOCALE; the reads return raw bytes so the test decides.
class FakeRuntime
{
public:
    FakeRuntime();
    ~FakeRuntime();
    FakeRuntime(const FakeRuntime &) = delete;
    FakeRuntime &operator=(const FakeRuntime &) = delete;

    // How long a wait for the client may take before it counts as failed. Waits end as soon as
    // what they wait for is there; the bound is generous so a loaded machine is no failure.
    static constexpr int kPatienceMs = 30000;

    // Connects to host:port, retrying until the deadline (a freshly started client may not
    // listen yet). True when connected.
    bool connectToClient(quint16 port, int timeoutMs = kPatienceMs,
                         const QHostAddress &host = QHostAddress::LocalHost);
    bool isConnected() const;
    void disconnectFromClient();
    // True once the client closed the connection (or it was never open), within the deadline.
    bool waitForDisconnected(int timeoutMs = kPatienceMs);

    // Writes bytes as they are, in one write, and flushes. Use it to split envelopes across
    // reads or to put several into one segment.
    void sendRaw(const QByteArray &bytes);
    // Writes one line; a line feed is appended.
    void sendLine(const QByteArray &line);
    // Sends a handshake question and returns the one-line answer (without its line feed);
    // empty when nothing arrived in time. The runtime asks one question at a time: lines sent
    // together arrive as one batch, which is no handshake keyword.
    QByteArray ask(const QByteArray &question, int timeoutMs = kPatienceMs);

    // <ENVELOPE ID="id" PID="pid"><COMMANDS>commands</COMMANDS></ENVELOPE>
    static QByteArray envelope(int id, int pid, const QByteArray &commands);
    // sendRaw(envelope(...) + "\n")
    void sendEnvelope(int id, int pid, const QByteArray &commands);

    // One reply line without its line feed; empty on timeout.
    QByteArray readLine(int timeoutMs = kPatienceMs);
    // True once a complete line is waiting (tells an empty answer from none); consumes nothing.
    bool waitForLine(int timeoutMs = kPatienceMs);
    // One reply element: when the next non-blank text starts with '<', everything up to the
    // end of that element (its closing tag or "/>"), across as many lines as it spans, plus the
    // rest of that last line; otherwise one line. Without the trailing line feed. Empty on
    // timeout (nothing is consumed then).
    QByteArray readReply(int timeoutMs = kPatienceMs);
    // True when no byte arrives within `quietMs` (nothing is consumed).
    bool expectSilence(int quietMs = 300);
    // Everything received and not yet read.
    QByteArray unread() const { return m_buffer; }

    QTcpSocket *socket() { return &m_socket; }

    // A port on loopback that nothing listens on at the moment of the call and that no other
    // test program is handed while this one runs.
    static quint16 freePort();
    // Starts the client program with `-p port` (and TESK_LISTEN_PORT) plus extra arguments,
    // HOME and TMPDIR from `environment` (defaults: the test's own). True when it started.
    // The client sends its standard error into $HOME/.local/share/TESK5/logs/tesk5.log; a
    // directory made in that place keeps it on the pipe, where these tests read it (tests of
    // the log itself start the client on their own).
    static bool startClient(QProcess &process, const QString &program, quint16 port,
                            const QStringList &extraArguments = {},
                            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());
    // Ends a started client: terminate, then kill after the deadline.
    static void stopClient(QProcess &process, int timeoutMs = 5000);

private:
    bool waitForData(int timeoutMs, const std::function<bool()> &done);
    qsizetype replyEnd() const;

    QTcpSocket m_socket;
    QByteArray m_buffer;
};
