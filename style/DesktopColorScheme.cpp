/*
 * Follows the desktop portal's colour-scheme setting over D-Bus. The constructor subscribes to the
 * change signal and then makes one blocking read; the reply and later signals are both decoded by
 * fromValue into m_scheme. The first read emits nothing, so its result has to be fetched through
 * scheme(), while later changes arrive through schemeChanged.
 */
#include "DesktopColorScheme.h"

#include "StyleLogging.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFileInfo>
#include <QVariant>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

} // namespace

DesktopColorScheme::DesktopColorScheme(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    if (!m_bus.isConnected()) {
        qCDebug(lcStyle) << "DesktopColorScheme: no session bus";
        return;
    }
    // Subscribing comes before the read, so a change made between the two is not missed. When it
    // fails, the read below is still tried.
    if (!m_bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                       SLOT(onSettingChanged(QDBusMessage))))
        qCDebug(lcStyle) << "DesktopColorScheme: cannot follow the portal:" << m_bus.lastError().message();
    read();
}

QDBusConnection DesktopColorScheme::sessionBus()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const bool configured = !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
                            || (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")));
    // Nothing here opens a bus under this name, so the constructor finds it not connected, returns
    // early and leaves the scheme Unknown.
    if (!configured)
        return QDBusConnection(QStringLiteral("tesk-no-session-bus"));
    return QDBusConnection::sessionBus();
}

void DesktopColorScheme::read()
{
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                       QStringLiteral("Read"));
    call << appearance << colorSchemeKey;
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, readTimeoutMs);
    // A timeout comes back as an error message, so it ends here as Unknown too.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCDebug(lcStyle) << "DesktopColorScheme: portal gave no colour scheme:" << reply.errorName();
        m_scheme = Unknown;
        return;
    }
    m_scheme = fromValue(reply.arguments().constFirst());
    qCDebug(lcStyle) << "DesktopColorScheme: portal colour scheme" << m_scheme;
}

DesktopColorScheme::Scheme DesktopColorScheme::fromValue(const QVariant &value)
{
    // Read wraps the value in one variant more than SettingChanged does.
    QVariant inner = value;
    // Peels as many layers as there are, so one decoder serves both callers: variant(variant(1))
    // takes two turns, variant(1) takes one, and both end as Dark.
    while (inner.canConvert<QDBusVariant>() && inner.userType() == qMetaTypeId<QDBusVariant>())
        inner = inner.value<QDBusVariant>().variant();
    bool ok = false;
    const uint number = inner.toUInt(&ok);
    if (!ok)
        return Unknown;
    switch (number) {
    case 1:
        return Dark;
    case 2:
        return Light;
    default:
        return Unknown;
    }
}

void DesktopColorScheme::onSettingChanged(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    // The portal sends this signal for other settings too; the arguments are namespace, key and
    // value.
    if (arguments.size() != 3 || arguments.at(0).toString() != appearance
        || arguments.at(1).toString() != colorSchemeKey)
        return;
    const Scheme scheme = fromValue(arguments.at(2));
    qCDebug(lcStyle) << "DesktopColorScheme: portal reports" << scheme;
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    emit schemeChanged(scheme);
}
