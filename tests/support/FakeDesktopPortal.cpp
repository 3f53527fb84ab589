/*
 * Stands in for the desktop's settings portal on a private D-Bus daemon and answers the colour
 * scheme question. start() runs the daemon, points this process's session bus address at it and
 * publishes an object that lives on a thread of its own, so replies go out even while the test's
 * thread blocks. The test changes the answer and reads the call count through atomics, the only
 * data the two threads share here. withdraw() takes the portal off the bus while the daemon runs
 * on, and publish() puts it back.
 */
#include "FakeDesktopPortal.h"

#include <QAtomicInt>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QThread>
#include <QVariant>

namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString interface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString key = QStringLiteral("color-scheme");

} // namespace

// Serves the two read methods by hand as a virtual object, so it needs no slots or adaptor.
// handleMessage() runs on the portal's thread, while the fields are also used from the test's
// thread.
class PortalSettingsObject : public QDBusVirtualObject
{
public:
    QAtomicInt answer{FakeDesktopPortal::NoAnswer};
    QAtomicInt reads{0};

    QString introspect(const QString &) const override
    {
        return QStringLiteral("<interface name=\"org.freedesktop.portal.Settings\">"
                              "<method name=\"Read\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" "
                              "direction=\"in\"/><arg type=\"v\" direction=\"out\"/></method>"
                              "<method name=\"ReadOne\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" "
                              "direction=\"in\"/><arg type=\"v\" direction=\"out\"/></method>"
                              "<signal name=\"SettingChanged\"><arg type=\"s\"/><arg type=\"s\"/><arg "
                              "type=\"v\"/></signal></interface>");
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // False tells QtDBus that the call was not handled here.
        if (message.interface() != interface)
            return false;
        const bool read = message.member() == QLatin1String("Read");
        if (!read && message.member() != QLatin1String("ReadOne"))
            return false;
        // Counted before the arguments are checked, so reads() includes calls that get the error
        // reply.
        reads.fetchAndAddRelaxed(1);
        const QList<QVariant> args = message.arguments();
        const int value = answer.loadRelaxed();
        if (args.size() != 2 || args.at(0).toString() != appearance || args.at(1).toString() != key
            || value == FakeDesktopPortal::NoAnswer) {
            // An error reply is still an answer, hence true.
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                     QStringLiteral("Requested setting not found")));
            return true;
        }
        // For the answer 1, ReadOne returns a variant holding uint 1, and Read a variant holding
        // that variant.
        const QVariant inner = QVariant::fromValue(QDBusVariant(QVariant::fromValue(uint(value))));
        // Read wraps the value once more than ReadOne.
        connection.send(message.createReply(read ? QVariant::fromValue(QDBusVariant(inner)) : inner));
        return true;
    }
};

FakeDesktopPortal::FakeDesktopPortal() = default;

FakeDesktopPortal::~FakeDesktopPortal()
{
    // The order matters: the object leaves the bus first, then its thread ends, and only then is
    // it deleted, so no call can be running in it. The daemon goes last because withdraw() still
    // needs the connection.
    withdraw();
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
    }
    delete m_object;
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    if (m_bus.state() != QProcess::NotRunning) {
        m_bus.terminate();
        if (!m_bus.waitForFinished(5000)) {
            m_bus.kill();
            m_bus.waitForFinished(5000);
        }
    }
}

bool FakeDesktopPortal::start(int answer, QString *error)
{
    // --nofork keeps the daemon as this very child, so the destructor can end it;
    // --print-address=1 writes the address to standard output.
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_bus.waitForStarted(10000)) {
        *error = QStringLiteral("dbus-daemon did not start (is the package dbus installed?)");
        return false;
    }
    QDeadlineTimer deadline(20000);
    // Waits for a complete line so the address is not cut short, and gives up early if the daemon
    // exits.
    while (!m_bus.canReadLine() && !deadline.hasExpired() && m_bus.state() == QProcess::Running)
        m_bus.waitForReadyRead(100);
    m_address = m_bus.readLine().trimmed();
    if (m_address.isEmpty()) {
        *error = QStringLiteral("dbus-daemon printed no address");
        return false;
    }
    // Must be set before the session bus is first used in this process, since QtDBus keeps that
    // connection. Children started later inherit it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address);

    m_thread = std::make_unique<QThread>();
    m_thread->start();
    m_object = new PortalSettingsObject;
    m_object->answer.storeRelaxed(answer);
    // Done before the object is registered, so that no call is served on the test's thread.
    m_object->moveToThread(m_thread.get());
    // The address of this object in the name keeps two portals alive at once from sharing a
    // connection.
    m_connectionName = QStringLiteral("fake-desktop-portal-%1").arg(quintptr(this));
    QDBusConnection connection = QDBusConnection::connectToBus(QString::fromLatin1(m_address), m_connectionName);
    if (!connection.isConnected()) {
        *error = QStringLiteral("cannot connect to the private bus: %1").arg(connection.lastError().message());
        return false;
    }
    return publish(error);
}

bool FakeDesktopPortal::publish(QString *error)
{
    // Looks up the connection that start() opened under this name and does not open another.
    QDBusConnection connection(m_connectionName);
    // The object comes before the service name, so a client that sees the name appear finds the
    // object in place. withdraw() goes the other way round.
    if (!connection.registerVirtualObject(path, m_object, QDBusConnection::SingleNode)
        || !connection.registerService(service)) {
        *error = QStringLiteral("cannot register the portal: %1").arg(connection.lastError().message());
        return false;
    }
    return true;
}

void FakeDesktopPortal::setAnswer(int answer)
{
    if (m_object)
        m_object->answer.storeRelaxed(answer);
}

void FakeDesktopPortal::announce(int answer)
{
    // Stored before the signal goes out, so a client that reads the setting in response gets the
    // new value.
    setAnswer(answer);
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, QStringLiteral("SettingChanged"));
    signal << appearance << key << QVariant::fromValue(QDBusVariant(QVariant::fromValue(uint(answer))));
    QDBusConnection(m_connectionName).send(signal);
}

void FakeDesktopPortal::withdraw()
{
    if (m_connectionName.isEmpty())
        return;
    QDBusConnection connection(m_connectionName);
    if (connection.isConnected()) {
        connection.unregisterService(service);
        connection.unregisterObject(path);
    }
}

int FakeDesktopPortal::reads() const
{
    return m_object ? m_object->reads.loadRelaxed() : 0;
}
