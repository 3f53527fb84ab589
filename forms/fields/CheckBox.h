#pragma once

#include <QCheckBox>

// The check-box field.
class CheckBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit CheckBox(QWidget *parent = nullptr);

    QString valueChecked = QStringLiteral("1");
    QString valueUnchecked = QStringLiteral("0");
    QString defaultValue;
};
