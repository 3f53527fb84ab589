#pragma once

#include <QString>
#include <QtGlobal>

// Resident memory of this process in KiB (VmRSS), -1 when it cannot be read.
qint64 residentKiB();
// The same of another process (0: this one).
qint64 residentKiB(qint64 pid);
// The highest resident memory of this process since the start or the last reset (VmHWM), -1
// when unknown.
qint64 peakResidentKiB();
// The same of another process (0: this one).
qint64 peakResidentKiB(qint64 pid);
// Private memory of a process (0: this one) in KiB, Private_Clean + Private_Dirty of its
// smaps_rollup: what it holds of its own, shared libraries' pages not counted. -1 when unknown.
qint64 privateKiB(qint64 pid);
// Threads alive in a process (0: this one), -1 when unknown.
qint64 threadCount(qint64 pid);
// Bytes in the C heap's own blocks, by glibc's count (large blocks mapped apart are not in it);
// -1 elsewhere. Unlike the resident size, this does not move with pages the allocator keeps.
qint64 heapInUseBytes();
// Starts a new peak from the current resident memory.
void resetPeakResidentKiB();
// How often `needle` occurs in the writable and the anonymous memory of a process (its heap,
// stacks, data and mappings; not the read-only files it maps), read through /proc/<pid>/mem:
// root or a ptrace-capable caller. -1 when the memory cannot be read.
qint64 countInProcessMemory(qint64 pid, const QByteArray &needle);
// Each occurrence of `needle` in that memory: its address, the mapping it lies in and the bytes
// before and after it (the needle masked), for a failure message. Empty when there is none.
QString placesInProcessMemory(qint64 pid, const QByteArray &needle);
