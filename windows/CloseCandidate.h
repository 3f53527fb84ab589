#pragma once

// One window in a successor search when a window closes: its program, the program that ran it,
// whether that parent waits for it, and whether it may become the active one.
struct CloseCandidate
{
    int pid = 0;
    int parentPid = 0;
    bool parentWaits = true;
    bool eligible = true;
};
