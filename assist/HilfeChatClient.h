#pragma once

#include <functional>

// Stand-in of the help-chat client: the service is never known to be active, so a waiting
// callback is never called.
class HilfeChatClient
{
public:
    static bool isActive();
    static void checkStatus(std::function<void()> callback);
};
