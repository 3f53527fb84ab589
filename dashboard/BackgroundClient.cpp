#include "BackgroundClient.h"

#include <QCoreApplication>

#include "ScreenHandler.h"

#include <QMutexLocker>

BackgroundClient *BackgroundClient::instance()
{
    // Queued calls must reach it on the GUI thread, whichever thread asked first.
    static BackgroundClient *client = [] {
        auto *object = new BackgroundClient;
        if (QCoreApplication *app = QCoreApplication::instance())
            object->moveToThread(app->thread());
        return object;
    }();
    return client;
}

void BackgroundClient::setScreenHandler(ScreenHandler *handler)
{
    QMutexLocker lock(&m_mutex);
    m_handler = handler;
}

ScreenHandler *BackgroundClient::screenHandler() const
{
    QMutexLocker lock(&m_mutex);
    return m_handler.data();
}

void BackgroundClient::handleResponse(QString type, QString status, QString data)
{
    const bool ok = status == QLatin1String("ok");
    if (!ok)
        qWarning().noquote() << "BackgroundClient: request" << type << "failed:" << status;
    emit responseReceived(type, ok, ok ? data : status);
}
