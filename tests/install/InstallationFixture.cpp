/*
 * Runs CMake and other programs as child processes to lay out a build under a temporary root,
 * rewrite its records and package it, and looks up running processes through Linux's /proc. The
 * install, record and package steps go through cmake(), which counts a step as passed only when
 * run() saw it end in time and its exit code is 0. Each of these steps replaces m_output, so it
 * has to be read before the next one starts.
 */
#include "InstallationFixture.h"

#include "BuiltPaths.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QVersionNumber>

// m_dir is declared before m_root in the class and so is built first; swapping the two members
// would use m_dir before it exists.
InstallationFixture::InstallationFixture(const QString &rootName)
    : m_dir(std::make_unique<QTemporaryDir>())
    , m_root(m_dir->filePath(rootName))
{
}

QString InstallationFixture::bin(const QString &name) const
{
    return name.isEmpty() ? m_root + QStringLiteral("/bin") : m_root + QStringLiteral("/bin/") + name;
}

bool InstallationFixture::install()
{
    return cmake({QStringLiteral("--install"), builtPath("TESK_BUILD_DIR"), QStringLiteral("--prefix"), m_root});
}

bool InstallationFixture::writeRecords(const QString &version, const QString &qtVersion)
{
    // With cmake -P, the -D definitions have to stand before the script, or the script does not
    // see them.
    return cmake({QStringLiteral("-DROOT=") + m_root, QStringLiteral("-DVERSION=") + version,
                  QStringLiteral("-DQT_VERSION=") + qtVersion, QStringLiteral("-P"),
                  builtPath("TESK_TEST_SOURCE_DIR") + QStringLiteral("/cmake/install/Records.cmake")});
}

bool InstallationFixture::package(const QString &outdir)
{
    return cmake({QStringLiteral("-DROOT=") + m_root, QStringLiteral("-DOUTDIR=") + outdir, QStringLiteral("-P"),
                  builtPath("TESK_TEST_SOURCE_DIR") + QStringLiteral("/cmake/install/Package.cmake")});
}

bool InstallationFixture::cmake(const QStringList &arguments)
{
    int status = -1;
    return run(QStringLiteral(TESK_CMAKE_COMMAND), arguments, &m_output, &status) && status == 0;
}

// A crashed or killed program gives the exit code -1. The code means nothing when the program did
// not start, so callers check the returned bool first.
bool InstallationFixture::run(const QString &program, const QStringList &arguments, QString *output, int *exitCode,
                              QString *errors, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(errors ? QProcess::SeparateChannels : QProcess::MergedChannels);
    process.start(program, arguments);
    // A failed start skips the second wait. After a timeout the process is killed and waited for
    // again, so that what it wrote until then can still be read below.
    const bool ended = process.waitForStarted() && process.waitForFinished(timeoutMs);
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    *output = QString::fromLocal8Bit(process.readAllStandardOutput());
    if (errors)
        *errors = QString::fromLocal8Bit(process.readAllStandardError());
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return ended;
}

QString InstallationFixture::nextVersion()
{
    QList<int> parts = QVersionNumber::fromString(QStringLiteral(TESK_PROJECT_VERSION)).segments();
    // The part is raised as a number, so 1.2.9 becomes 1.2.10. The list must not be empty here.
    parts.last() += 1;
    return QVersionNumber(parts).toString();
}

QList<qint64> InstallationFixture::processesOf(const QString &program)
{
    QList<qint64> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget();
        // Linux appends " (deleted)" to the link's target once the running file was unlinked or
        // replaced.
        if (exe == program || exe == program + QStringLiteral(" (deleted)"))
            found << pid;
    }
    return found;
}

QString InstallationFixture::environmentValue(qint64 pid, const QByteArray &name)
{
    for (const QByteArray &entry : readBytes(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0')) {
        // The '=' is part of the comparison, so asking for PATH does not find PATH_EXTRA.
        if (entry.startsWith(name + '='))
            return QString::fromLocal8Bit(entry.mid(name.size() + 1));
    }
    return QStringLiteral("<unset>");
}
