#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

// A desktop credential store of the test's own: a private D-Bus session bus with gnome-keyring
// (its Secret Service unlocked), both ended with this object. start() points
// DBUS_SESSION_BUS_ADDRESS at the bus, so it must run before anything in the process has used
// the session bus.
class SecretService
{
public:
    SecretService() = default;
    ~SecretService();
    SecretService(const SecretService &) = delete;
    SecretService &operator=(const SecretService &) = delete;

    // True once this keyring serves the Secret Service on the bus, its default collection (the
    // login keyring) there and unlocked; error() says why not.
    bool start(int timeoutMs = 60000);
    void stop();
    QString error() const { return m_error; }
    QString address() const { return m_address; }

private:
    bool serves(QDBusConnection &bus);

    QProcess m_bus;
    QProcess m_keyring;
    QString m_address;
    QString m_error;
};
