#include "TestEnvironment.h"

#include "Incidents.h"
#include "ThreadSanitizerQt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

TestEnvironment::TestEnvironment()
{
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/tesk-test-XXXXXX"));
    root.setAutoRemove(false);
    m_root = root.path();
    m_home = m_root + QStringLiteral("/home");
    m_tmp = m_root + QStringLiteral("/tmp");
    QDir().mkpath(m_home);
    QDir().mkpath(m_tmp);
    // Qt insists on a private runtime directory.
    QFile::setPermissions(m_tmp, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", m_home.toLocal8Bit());
    qputenv("TMPDIR", m_tmp.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (m_home + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (m_home + QStringLiteral("/.local/share")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (m_home + QStringLiteral("/.cache")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", m_tmp.toLocal8Bit());
    // The desktop's own session bus (its portal, keyring, colour scheme) stays out of tests;
    // a test that needs a bus starts a private one.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Chart pages and web fields start the web engine, and the test machines have no GPU.
    // Clients the tests start inherit this. The sandbox is the client's own business (as root
    // it turns it off itself), so tests meet what a user meets.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    modelQtOrderingForThreadSanitizer();
}

TestEnvironment::~TestEnvironment()
{
    if (qEnvironmentVariableIsEmpty("TESK_KEEP_TEST_HOME"))
        QDir(m_root).removeRecursively();
}

void setClientApplicationNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("BRISEL"));
    QCoreApplication::setApplicationName(QStringLiteral("TESK - Brisel Desktop Client"));
    QCoreApplication::setApplicationVersion(TESK::clientVersion());
}
