#pragma once

#include "FglTypes.h"

#include <QComboBox>

// The combo-box field: each item has a display text and, in the user-data role, its value.
class ComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit ComboBox(QWidget *parent = nullptr);

    QString colName;
    QString sqlTabName;
    QString defaultValue;

public slots:
    void isTouched();

signals:
    void fieldEvent(Fgl::Event event);
};
