#pragma once

#include "FglTypes.h"

#include <QPushButton>

// The button field. It connects its own click only when built without parent (a table cell
// editor's prototype); on a form the form window handles the button's events.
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
