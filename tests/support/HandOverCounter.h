#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

// Installed on the application: counts the hand-overs to the GUI thread, the queued calls to the
// application object, each of which woke the GUI thread once.
class HandOverCounter : public QObject
{
public:
    qint64 count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::MetaCall)
            ++count;
        return false;
    }
};
