#pragma once

#include "FglTypes.h"

#include <QTimeEdit>

// A field widget class the form XML has no element for yet.
class TimeEdit : public QTimeEdit
{
    Q_OBJECT

public:
    explicit TimeEdit(QWidget *parent = nullptr);

    QString name;
    QString colName;

signals:
    void fieldEvent(Fgl::Event event);
};
