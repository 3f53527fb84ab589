/*
 * Maps a guard page plus a stack, registers the stack for signal handlers of the calling thread,
 * and undoes both on destruction. The members are set only after full success, so a null area
 * means there is nothing to give back.
 */
#include "SignalStack.h"

#include <csignal>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

SignalStack::SignalStack()
{
    const long page = sysconf(_SC_PAGESIZE);
    const std::size_t guard = page > 0 ? std::size_t(page) : 4096;
    // A page below the stack stays inaccessible: a handler overrunning it faults instead of
    // writing over whatever lies below.
    void *area = mmap(nullptr, guard + stackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        return;
    // The guard is the low end of the mapping, since the stack grows downwards towards it.
    mprotect(area, guard, PROT_NONE);
    stack_t stack;
    std::memset(&stack, 0, sizeof stack);
    stack.ss_sp = static_cast<char *>(area) + guard;
    stack.ss_size = stackBytes;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(area, guard + stackBytes);
        return;
    }
    m_area = area;
    m_guardBytes = guard;
}

SignalStack::~SignalStack()
{
    if (!m_area)
        return;
    stack_t current;
    std::memset(&current, 0, sizeof current);
    // Switches the signal stack off only if it is still this one, and before unmapping, so no
    // handler starts on unmapped memory.
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == static_cast<char *>(m_area) + m_guardBytes) {
        stack_t off;
        std::memset(&off, 0, sizeof off);
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }
    munmap(m_area, m_guardBytes + stackBytes);
}
