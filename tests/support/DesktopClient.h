#pragma once

#include "FakeRuntime.h"

#include <QByteArray>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The real client on the test's X server (tests/support/run-x11), driven like a user drives
// it: a fake runtime on loopback sends the program's commands, windows are found and activated
// and keys typed with xdotool (XDoTool), and the client's standard error is collected for the
// lines it writes.
//
//     DesktopClient client(builtClient());
//     QVERIFY(client.start());
//     client.runtime().sendEnvelope(1, 4711, "...<WAITFOREVENT/>");
//     QVERIFY(client.activateWindow("w_cust"));
//     QVERIFY(client.type("Meier"));
//     const DesktopClient::Reply reply = DesktopClient::parseReply(client.runtime().readReply(10000));
class DesktopClient
{
public:
    // One TRIGGERED element of a Latin-1 reply: its ID, all attributes and the SV values in order.
    struct Reply
    {
        QString id;
        QHash<QString, QString> attributes;
        QStringList values;
    };
    static Reply parseReply(const QByteArray &text);

    // The program: the test's own copy of tesk5 (TESK5_PROGRAM of an e2e test).
    explicit DesktopClient(const QString &program);
    ~DesktopClient();

    // Starts the client on a free port with the xcb platform and connects the runtime. The client
    // gets a home of its own (HOME and the XDG directories), empty unless home() was filled before.
    bool start(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(),
               const QStringList &arguments = {});
    void stop();
    FakeRuntime &runtime() { return *m_runtime; }
    QProcess &process() { return *m_process; }
    quint16 port() const { return m_port; }
    QString home() const { return m_home.path(); }

    // The X window id of the count-th visible window of the client with exactly this title
    // (the newest of them), 0 when none appeared within the deadline.
    QString findWindow(const QString &title, int count = 1, int timeoutMs = 15000);
    bool activateWindow(const QString &title, int count = 1);
    // Frame-less geometry of an X window in screen pixels; null when unknown.
    static QRect windowGeometry(const QString &windowId);
    // The same with the window manager's frame (title bar and borders) around it.
    static QRect frameGeometry(const QString &windowId);

    static bool xdotool(const QStringList &arguments);
    static bool type(const QString &text, int delayMs = 30);
    // Key names as xdotool takes them: "Tab", "ctrl+Tab", "Return".
    static bool key(const QString &keys);

    // Everything the client wrote to standard error so far.
    QString output();
    // Waits until the standard error holds at least `count` matches.
    bool waitForOutput(const QRegularExpression &pattern, int count = 1, int timeoutMs = 15000);
    int countOutput(const QRegularExpression &pattern);

private:
    QString m_program;
    QTemporaryDir m_home;
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<FakeRuntime> m_runtime;
    QByteArray m_output;
    quint16 m_port = 0;
};
