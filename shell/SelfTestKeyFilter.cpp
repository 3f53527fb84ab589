#include "SelfTestKeyFilter.h"

#include <QKeyEvent>

bool SelfTestKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Taken here, the press goes to no widget, so one press makes one report.
        if (key->key() == Qt::Key_D && !key->isAutoRepeat()
            && (key->modifiers() & ~Qt::KeypadModifier) == (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)) {
            emit requested();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
