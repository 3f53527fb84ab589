#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusMessage;

// The desktop's colour scheme as the desktop portal reports it ("org.freedesktop.appearance"
// "color-scheme"), read once and then followed through the portal's SettingChanged signal.
// Qt 6.4 has no colour-scheme API of its own.
class DesktopColorScheme : public QObject
{
    Q_OBJECT

public:
    enum Scheme { Unknown = 0, Dark = 1, Light = 2 };
    Q_ENUM(Scheme)

    // A bounded wait: a portal that hangs must not freeze the client's start.
    static constexpr int readTimeoutMs = 1000;

    explicit DesktopColorScheme(const QDBusConnection &bus, QObject *parent = nullptr);

    // The session bus when one is configured; otherwise a disconnected connection, so that no
    // bus daemon is launched on the user's behalf.
    static QDBusConnection sessionBus();

    Scheme scheme() const { return m_scheme; }

signals:
    void schemeChanged(DesktopColorScheme::Scheme scheme);

private slots:
    // The whole message: a slot with a QDBusVariant parameter cannot be connected on Qt 6.4.
    void onSettingChanged(const QDBusMessage &message);

private:
    void read();
    static Scheme fromValue(const QVariant &value);

    QDBusConnection m_bus;
    Scheme m_scheme = Unknown;
};
