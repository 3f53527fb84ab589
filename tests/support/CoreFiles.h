#pragma once

#include <QString>
#include <QStringList>

class QProcess;

// What a test needs to see that a crash leaves no core: the core size limit a process runs with,
// the core files the system's core pattern would write for a process in a directory, and core
// dumps switched on for a child as `ulimit -c unlimited` does.

// The soft limit of "Max core file size" in /proc/<pid>/limits: -1 unlimited, -2 unreadable.
qint64 coreSoftLimit(qint64 pid);
// The files in the directory where the kernel writes the core of a process working in `cwd`
// whose names start as the core pattern's do. Empty when the pattern hands cores to a program.
QStringList coreFiles(const QString &cwd);
// The child started by `process` gets the highest core size limit this system allows.
void allowCoreDumps(QProcess &process);
// True when a child can be given a core size limit above 0 here.
bool coreDumpsPossible();
