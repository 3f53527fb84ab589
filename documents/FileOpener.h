#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Opens local files in the user's desktop programs, chosen by the file's extension and the
// machine-local settings stdTableProg / stdDocumentProg (2 = the office suite).
namespace FileOpener {

// True when a program was started (or the desktop services took the file); false when the
// file does not exist or nothing could be started. Never waits for the program.
bool openLocalFileWithDesktop(const QString &path);

// Starts the program (looked up on the search path) detached, with the client's environment
// minus its own library and framework search paths; true when the process was created.
bool startDetachedWithCleanDesktopEnv(const QString &program, const QStringList &arguments);

// The variables a started desktop program must not inherit from the client.
QStringList removedEnvironmentVariables();

// Tests replace the starting of programs with this; the desktop-services step then arrives
// as the program "QDesktopServices::openUrl" with the path as its argument. Null restores.
using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;
void setLauncher(Launcher launcher);

} // namespace FileOpener
