#pragma once

#include "FglTypes.h"

#include <QPushButton>

// The button field; a click sends the field's action.
class Button : public QPushButton
{
    Q_OBJECT

public:
    explicit Button(QWidget *parent = nullptr);

    QString name;
    QString colName;
    QString action;
    QString defaultValue;

public slots:
    void buttonClicked();

signals:
    void fieldEvent(Fgl::Event event);
};
