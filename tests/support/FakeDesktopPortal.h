#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <memory>

class QThread;
class PortalSettingsObject;

// A private D-Bus session bus (a real dbus-daemon) with a fake desktop portal on it: it answers
// the "org.freedesktop.appearance" "color-scheme" setting the test chose, or nothing, and
// announces changes with SettingChanged as the real portal does. The portal answers from a
// thread of its own, so a client that waits for it on the GUI thread gets its answer.
class FakeDesktopPortal
{
public:
    // What Read answers: 0 no preference, 1 dark, 2 light; NoAnswer an error reply, as the
    // real portal gives for a setting it does not know.
    static constexpr int NoAnswer = -1;

    FakeDesktopPortal();
    ~FakeDesktopPortal();

    // Starts the bus and puts the portal on it; false with a reason when that fails.
    bool start(int answer, QString *error);
    // The bus address, also set as DBUS_SESSION_BUS_ADDRESS by start().
    QByteArray address() const { return m_address; }

    void setAnswer(int answer);
    // Sets the answer and emits SettingChanged with it.
    void announce(int answer);
    // Takes the portal off the bus (the bus stays), and puts it back.
    void withdraw();
    bool publish(QString *error);
    // Number of Read calls answered so far.
    int reads() const;

private:
    QProcess m_bus;
    QByteArray m_address;
    QString m_connectionName;
    std::unique_ptr<QThread> m_thread;
    PortalSettingsObject *m_object = nullptr;
};
