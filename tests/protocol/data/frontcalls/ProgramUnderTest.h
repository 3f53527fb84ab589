#pragma once

#include "BuiltPaths.h"
#include "FakeRuntime.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

// The client program `tesk5` run as a child process for end-to-end tests, talked to by a
// FakeRuntime. The binary is copied below the test's TMPDIR, so that the program's working
// directory (diagnostic logs, pending incidents) is the throw-away "inst" directory there;
// its current directory (error.log) is "work" beside it.
class ProgramUnderTest
{
public:
    ProgramUnderTest() = default;
    ~ProgramUnderTest()
    {
        runtime.disconnectFromClient();
        FakeRuntime::stopClient(process);
    }

    static QString builtProgram() { return builtClient(); }

    static QString installDir() { return QDir::tempPath() + QStringLiteral("/inst"); }
    static QString workDir() { return QDir::tempPath() + QStringLiteral("/work"); }
    static QString incidentDir() { return installDir() + QStringLiteral("/pending-incident"); }

    // False with the reason when the program is not built or does not come up.
    bool start(QString *why)
    {
        const QString built = builtProgram();
        if (!QFileInfo::exists(built)) {
            *why = QStringLiteral("tesk5 is not built: ") + built;
            return false;
        }
        const QString program = installDir() + QStringLiteral("/bin/tesk5");
        if (!QFileInfo::exists(program)) {
            QDir().mkpath(installDir() + QStringLiteral("/bin"));
            if (!QFile::copy(built, program)) {
                *why = QStringLiteral("cannot copy tesk5");
                return false;
            }
            QFile::setPermissions(program, QFile::permissions(built));
        }
        QDir().mkpath(workDir());
        // Not a first start: that would empty the settings.ini the test has written.
        TESK::saveSettingsToLocalIni(QString(), QStringLiteral("firstStartWithNewDesign"), QStringLiteral("1"));
        process.setWorkingDirectory(workDir());
        const quint16 port = FakeRuntime::freePort();
        if (!FakeRuntime::startClient(process, program, port)) {
            *why = QStringLiteral("tesk5 did not start");
            return false;
        }
        if (!runtime.connectToClient(port)) {
            *why = QStringLiteral("tesk5 does not listen: ") + QString::fromLocal8Bit(process.readAllStandardError());
            return false;
        }
        return true;
    }

    // A front call in one envelope; the reply is read by the caller.
    void frontCall(const QByteArray &name, int expect, const QByteArray &params = QByteArray(), int id = 1,
                   int pid = 4711)
    {
        runtime.sendEnvelope(id, pid,
                             "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"" + name + "\" EXPECT=\"" + QByteArray::number(expect) +
                                 "\"><VS>" + params + "</VS></FRONTCALL>");
    }

    FakeRuntime runtime;
    QProcess process;
};
