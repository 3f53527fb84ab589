#pragma once

#include "HandOverQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

// Installed on the application: counts the hand-overs to the GUI thread, the queued calls to the
// posting threads' hand-over queues, each of which woke the GUI thread once.
class HandOverCounter : public QObject
{
public:
    qint64 count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall && qobject_cast<HandOverQueue *>(watched))
            ++count;
        return false;
    }
};
