/*
 * Runs a private D-Bus session bus with a gnome-keyring-daemon on it, so that a test has a Secret
 * Service of its own. start() launches the bus, publishes its address in the environment, launches
 * the keyring and polls serves() until the login collection is unlocked or the deadline passes.
 * The reason for a failure is left in m_error. Processes already started then keep running until
 * stop() or the destructor ends them.
 */
#include "SecretService.h"

#include "FakeRuntime.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QTest>
#include <QVariantList>

SecretService::~SecretService()
{
    stop();
}

bool SecretService::start(int timeoutMs)
{
    // One deadline spans the wait for the address and the polling below; the two process starts
    // have their own limit of 5 seconds each.
    QDeadlineTimer deadline(timeoutMs);
    m_error.clear();
    // --nofork keeps the daemon a direct child that m_bus can stop, and --print-address=1 sends
    // the address to standard output, where it is read below.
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
    // Must come before the keyring starts, since the child inherits the environment and finds the
    // bus through it. stop() does not put the old value back.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toLatin1());

    m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                    {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!m_keyring.waitForStarted(5000)) {
        m_error = QStringLiteral("gnome-keyring-daemon is not installed");
        return false;
    }
    // The login keyring's password: it is created and unlocked with it.
    m_keyring.write("test-keyring");
    // The end of input tells the daemon that the password is complete.
    m_keyring.closeWriteChannel();

    // A named connection of its own, because QDBusConnection::sessionBus() may already be tied to
    // the bus of an earlier address.
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("tesk-secret-service-probe"));
    bool ready = false;
    // serves() can set m_error to end the polling early; otherwise false means not yet, and it is
    // asked again after 100 ms.
    while (!ready && m_error.isEmpty() && !deadline.hasExpired()) {
        if (m_keyring.state() == QProcess::NotRunning) {
            m_error = QStringLiteral("gnome-keyring-daemon ended: ")
                      + QString::fromLocal8Bit(m_keyring.readAllStandardError()).trimmed();
            break;
        }
        ready = bus.isConnected() && serves(bus);
        if (!ready)
            QTest::qWait(100);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("tesk-secret-service-probe"));
    if (!ready && m_error.isEmpty())
        m_error = QStringLiteral("the Secret Service did not come up on the private bus with its login collection unlocked");
    return ready;
}

bool SecretService::serves(QDBusConnection &bus)
{
    const QString service = QStringLiteral("org.freedesktop.secrets");
    // Nothing is sent to the name before it has an owner: the bus would start a keyring of its
    // own for it, without the login collection, and ours would find the name taken.
    if (!bus.interface()->isServiceRegistered(service))
        return false;
    // The name alone proves little: its owner must be the process started here, which --foreground
    // keeps under the pid that m_keyring knows.
    const QDBusReply<uint> owner = bus.interface()->servicePid(service);
    if (!owner.isValid())
        return false;
    if (owner.value() != uint(m_keyring.processId())) {
        m_error = QStringLiteral("another Secret Service owns the name on the private bus");
        return false;
    }
    // gnome-keyring takes the name before it has created and unlocked the login collection.
    auto call = [&bus, &service](const QString &path, const QString &interface, const QString &method,
                                 const QVariantList &arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        message.setAutoStartService(false);
        return bus.call(message, QDBus::Block, 5000);
    };
    const QDBusMessage alias = call(QStringLiteral("/org/freedesktop/secrets"),
                                    QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"),
                                    {QStringLiteral("default")});
    if (alias.type() != QDBusMessage::ReplyMessage || alias.arguments().isEmpty())
        return false;
    // The service answers "/" when no collection has the alias, so that counts as not ready.
    const QString collection = alias.arguments().constFirst().value<QDBusObjectPath>().path();
    if (collection.isEmpty() || collection == QLatin1String("/"))
        return false;
    const QDBusMessage locked = call(collection, QStringLiteral("org.freedesktop.DBus.Properties"),
                                     QStringLiteral("Get"),
                                     {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")});
    // Get wraps the property in a D-Bus variant, hence the two steps to the bool. An error reply
    // or a locked collection counts as not ready.
    return locked.type() == QDBusMessage::ReplyMessage && !locked.arguments().isEmpty()
           && !locked.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

void SecretService::stop()
{
    // The keyring goes first, while its bus is still there. Processes that are not running are
    // passed over, so the destructor can call this after an explicit stop() or without any
    // start().
    if (m_keyring.state() != QProcess::NotRunning)
        FakeRuntime::stopClient(m_keyring);
    if (m_bus.state() != QProcess::NotRunning)
        FakeRuntime::stopClient(m_bus);
}
