#pragma once

#include <QCalendarWidget>
#include <QLineEdit>
#include <QPointer>

// The calendar of a date field: activating a day writes it into the field.
class Calendar : public QCalendarWidget
{
    Q_OBJECT

public:
    Calendar(QWidget *parent, QLineEdit *field);

public slots:
    void setDay();

private:
    QPointer<QLineEdit> m_field;
};
