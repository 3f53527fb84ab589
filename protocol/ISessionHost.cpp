#include "ISessionHost.h"

#include <atomic>

namespace {

// Installed on the GUI thread, read wherever a session is made.
std::atomic<ISessionHost *> s_installed{nullptr};

} // namespace

ISessionHost *ISessionHost::installed()
{
    return s_installed.load(std::memory_order_acquire);
}

void ISessionHost::install(ISessionHost *host)
{
    s_installed.store(host, std::memory_order_release);
}
