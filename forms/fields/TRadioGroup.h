#pragma once

#include "FglTypes.h"

#include <QGroupBox>

// A field widget class the form XML has no element for yet.
class TRadioGroup : public QGroupBox
{
    Q_OBJECT

public:
    explicit TRadioGroup(QWidget *parent = nullptr);

    QString name;
    QString colName;

signals:
    void fieldEvent(Fgl::Event event);
};
