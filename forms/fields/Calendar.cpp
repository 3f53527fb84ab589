/*
 * Writes the activated day into its line field in the DBDATE format, then closes.
 */
#include "Calendar.h"

#include "DateEdit.h"
#include "FglDates.h"

Calendar::Calendar(QWidget *parent, QLineEdit *field)
    : QCalendarWidget(parent)
    , m_field(field)
{
    setFocusPolicy(Qt::NoFocus);
    setWindowFlag(Qt::FramelessWindowHint);
    connect(this, &QCalendarWidget::activated, this, &Calendar::setDay);
    // Connected after setDay, because Qt runs slots in connection order: the day is written before
    // the calendar closes.
    connect(this, &QCalendarWidget::activated, this, &QWidget::close);
}

void Calendar::setDay()
{
    if (!m_field)
        return;
    m_field->setText(selectedDate().toString(Fgl::dbDateToFormat(DateEdit::effectiveDbDate())));
}
