#include "HilfeChatClient.h"

namespace {

quint16 s_localPort = 0;

} // namespace

bool HilfeChatClient::isActive()
{
    return false;
}

void HilfeChatClient::checkStatus(std::function<void()> callback)
{
    Q_UNUSED(callback);
}

quint16 HilfeChatClient::localPort()
{
    return s_localPort;
}

void HilfeChatClient::setLocalPort(quint16 port)
{
    s_localPort = port;
    checkStatus({});
}
