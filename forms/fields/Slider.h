#pragma once

#include "FglTypes.h"

#include <QSlider>

// A field widget class the form XML has no element for yet.
class Slider : public QSlider
{
    Q_OBJECT

public:
    explicit Slider(QWidget *parent = nullptr);

    QString name;
    QString colName;

signals:
    void fieldEvent(Fgl::Event event);
};
