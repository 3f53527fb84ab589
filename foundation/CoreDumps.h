#pragma once

// The client and the updater hold the login password. Both write their own crash report (the
// client) or need none (the updater), so the system's core dump, which would hold the password,
// stays off.
namespace TESK {

// Makes the process non-dumpable (no core through any core pattern, no ptrace or /proc/<pid>/mem
// for other users without the capability for it) and sets its soft core limit to 0 (no core file
// where the system would dump a non-dumpable process anyway). The process still reads its own
// /proc/self; a program it starts is dumpable again but inherits the zero soft limit, which it
// may raise up to the hard limit, left as it was. Once, first thing in main(), before any secret
// exists. False when either step was refused.
bool disableCoreDumps();

} // namespace TESK
