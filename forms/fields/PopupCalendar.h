#pragma once

#include <QDate>
#include <QDialog>
#include <QPoint>

class Calendar;
class QLineEdit;
class QVBoxLayout;

// A frameless popup with a Calendar for a date field; deletes itself once it loses activation.
class PopupCalendar : public QDialog
{
    Q_OBJECT

public:
    PopupCalendar(QDate date, QPoint position, QWidget *parent, QLineEdit *field);

    Calendar *calendar() const { return m_calendar; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QVBoxLayout *m_layout;
    Calendar *m_calendar;
};
