#include "ScpConnector.h"

ScpConnector::ScpConnector(QString user, QString password, QString host, QString remoteFileName)
    : m_host(host)
    , m_remoteFileName(remoteFileName)
{
    Q_UNUSED(user);
    Q_UNUSED(password);
}

ScpConnector::~ScpConnector()
{
    wait();
}

void ScpConnector::run()
{
    m_errorText = QStringLiteral("connect to %1 failed: the SFTP fetcher is not built yet").arg(m_host);
    m_exitCode.storeRelease(1);
}
