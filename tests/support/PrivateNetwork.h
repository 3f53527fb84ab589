#pragma once

#include <QString>

// Moves the calling process into a network namespace of its own, with only the loopback
// interface, brought up. Ports the client uses fixed (SSH on 22, the help-chat service on 8771)
// are then free and seen by this test alone; child processes started later share the namespace.
// Call first thing in main(), before any thread exists: only the calling thread moves.
// Needs root (CI runs as root); false with the reason otherwise.
bool enterPrivateNetwork(QString *error);
