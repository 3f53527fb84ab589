#pragma once

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

class ScreenHandler;

// Stand-in of the process-wide background request channel. It keeps the screen handler of the
// envelope being processed (its requests leave through that handler's reply road) and takes
// the answers of BACKGROUNDRESPONSE; no request is ever issued yet, so answers find no owner.
class BackgroundClient : public QObject
{
    Q_OBJECT

public:
    static BackgroundClient *instance();

    // Called from protocol threads for every parsed envelope.
    void setScreenHandler(ScreenHandler *handler);
    ScreenHandler *screenHandler() const;

    // Called on the protocol thread with the answer of one BACKGROUNDRESPONSE command.
    void handleResponse(QString type, QString status, QString data);

signals:
    // The answer of a background request: ok with its data, or an error with the status.
    void responseReceived(QString type, bool ok, QString data);

private:
    BackgroundClient() = default;

    mutable QMutex m_mutex;
    QPointer<ScreenHandler> m_handler;
};
