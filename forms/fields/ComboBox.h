#pragma once

#include "FglTypes.h"

#include <QComboBox>

// The combo-box field: items carry a display text and, as Qt::UserRole data, a name.
class ComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit ComboBox(QWidget *parent = nullptr);

    QString name;
    QString colName;
    QString tabName;
    QString defaultValue;
};
