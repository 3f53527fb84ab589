#include "DownloadManager.h"

DownloadManager::DownloadManager(bool interactive, QObject *parent)
    : QObject(parent)
    , m_interactive(interactive)
{
}

void DownloadManager::searchForUpdate()
{
    emit checkFinished(false);
}

void DownloadManager::openPatcher()
{
}

void DownloadManager::uploadLogToServer()
{
}
