#include <QtGlobal>

#include "HilfeChatClient.h"

bool HilfeChatClient::isActive()
{
    return false;
}

void HilfeChatClient::checkStatus(std::function<void()> callback)
{
    Q_UNUSED(callback);
}
