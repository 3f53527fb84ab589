#include "ISessionHost.h"

#include <atomic>

namespace {

// Installed on the GUI thread, read wherever a session is made.
std::atomic<ISessionHost *> s_installedHost{nullptr};

} // namespace

ISessionHost *ISessionHost::installed()
{
    return s_installedHost.load(std::memory_order_acquire);
}

void ISessionHost::install(ISessionHost *host)
{
    s_installedHost.store(host, std::memory_order_release);
}
