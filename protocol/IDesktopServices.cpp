#include "IDesktopServices.h"

#include <atomic>

namespace {

// Installed on the GUI thread, read wherever a session is made.
std::atomic<IDesktopServices *> s_installed{nullptr};

} // namespace

IDesktopServices *IDesktopServices::installed()
{
    return s_installed.load(std::memory_order_acquire);
}

void IDesktopServices::install(IDesktopServices *services)
{
    s_installed.store(services, std::memory_order_release);
}
