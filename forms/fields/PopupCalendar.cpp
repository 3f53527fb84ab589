/*
 * Wraps one Calendar in a frameless dialog of fixed size that closes on a pick or with its field,
 * and filters the calendar's events to notice lost activation.
 */
#include "PopupCalendar.h"

#include "Calendar.h"
#include "Trace.h"

#include <QEvent>
#include <QLineEdit>
#include <QVBoxLayout>

PopupCalendar::PopupCalendar(QDate date, QPoint position, QWidget *parent, QLineEdit *field)
    : QDialog(parent, Qt::FramelessWindowHint)
    , m_layout(new QVBoxLayout(this))
    , m_calendar(new Calendar(this, field))
{
    // Closed by a pick or left open: either way it goes, and with its field.
    setAttribute(Qt::WA_DeleteOnClose);
    if (field)
        connect(field, &QObject::destroyed, this, &QWidget::close);
    // QPoint::isNull is true for (0, 0), so that position also counts as none given.
    if (!position.isNull())
        move(position);
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSizeConstraint(QLayout::SetFixedSize);
    m_layout->addWidget(m_calendar);
    if (date != QDate::currentDate() && date.isValid())
        m_calendar->setSelectedDate(date);
    connect(m_calendar, &QCalendarWidget::activated, this, &QWidget::close);
    m_calendar->installEventFilter(this);
    setFixedSize(m_calendar->sizeHint());
}

bool PopupCalendar::eventFilter(QObject *watched, QEvent *event)
{
    TESK::trace("PopupCalendar", "eventFilter", "QObject *obj, QEvent *ev");
    // Deletion is deferred because the calendar, a child of this dialog, is still handling the
    // event.
    if (watched == m_calendar && event->type() == QEvent::WindowDeactivate)
        deleteLater();
    return QDialog::eventFilter(watched, event);
}
