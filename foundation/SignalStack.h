#pragma once

#include <cstddef>

// A signal stack of its own for the thread that makes it, so a signal handler still runs when
// the thread has overflowed its own stack: the crash handler then reports a stack overflow like
// any crash. A thread without one that overflows ends without a report. Made and destroyed in
// the thread it serves; the destructor gives the stack back.
class SignalStack
{
public:
    // The crash handler's backtrace unwinder, symbol writer and fork need a few tens of KiB.
    static constexpr std::size_t stackBytes = 256 * 1024;

    SignalStack();
    ~SignalStack();
    SignalStack(const SignalStack &) = delete;
    SignalStack &operator=(const SignalStack &) = delete;

    // False when the stack could not be made or set.
    bool isInstalled() const { return m_area != nullptr; }

private:
    void *m_area = nullptr;
    std::size_t m_guardBytes = 0;
};
