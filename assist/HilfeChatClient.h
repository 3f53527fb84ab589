#pragma once

#include <QtGlobal>

#include <functional>

// Stand-in of the help-chat client: the service is never known to be active, so a waiting
// callback is never called. It knows the local port of the help-chat forward of the login
// session.
class HilfeChatClient
{
public:
    static bool isActive();
    static void checkStatus(std::function<void()> callback);

    // The local port of the help-chat forward; 0 while there is none. GUI thread.
    static quint16 localPort();
    // Takes the new port (0: no forward), forgets the cached availability and checks again.
    static void setLocalPort(quint16 port);
};
