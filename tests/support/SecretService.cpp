#include "SecretService.h"

#include "FakeRuntime.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QTest>

SecretService::~SecretService()
{
    stop();
}

bool SecretService::start(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_bus.waitForStarted(5000)) {
        m_error = QStringLiteral("dbus-daemon is not installed");
        return false;
    }
    while (!m_bus.canReadLine() && !deadline.hasExpired())
        m_bus.waitForReadyRead(100);
    m_address = QString::fromLatin1(m_bus.readLine().trimmed());
    if (m_address.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon gave no address");
        return false;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toLatin1());

    m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                    {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!m_keyring.waitForStarted(5000)) {
        m_error = QStringLiteral("gnome-keyring-daemon is not installed");
        return false;
    }
    // The login keyring's password: it is created and unlocked with it.
    m_keyring.write("test-keyring");
    m_keyring.closeWriteChannel();

    QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("tesk-secret-service-probe"));
    bool ready = false;
    while (!ready && !deadline.hasExpired()) {
        ready = bus.isConnected() && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"));
        if (!ready)
            QTest::qWait(100);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("tesk-secret-service-probe"));
    if (!ready)
        m_error = QStringLiteral("the Secret Service did not come up on the private bus");
    return ready;
}

void SecretService::stop()
{
    if (m_keyring.state() != QProcess::NotRunning)
        FakeRuntime::stopClient(m_keyring);
    if (m_bus.state() != QProcess::NotRunning)
        FakeRuntime::stopClient(m_bus);
}
