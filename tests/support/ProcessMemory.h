#pragma once

#include <QtGlobal>

// Resident memory of this process in KiB (VmRSS), -1 when it cannot be read.
qint64 residentKiB();
// The highest resident memory since the start or the last reset (VmHWM), -1 when unknown.
qint64 peakResidentKiB();
// Starts a new peak from the current resident memory.
void resetPeakResidentKiB();
