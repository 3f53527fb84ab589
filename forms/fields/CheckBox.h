#pragma once

#include "FglTypes.h"

#include <QCheckBox>

// The check-box field. The partially checked state stands for a field without value; the
// user can leave it but never come back to it.
class CheckBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit CheckBox(QWidget *parent = nullptr);
    CheckBox(QString text, QWidget *parent = nullptr);

    QString valueChecked = QStringLiteral("1");
    QString valueUnchecked = QStringLiteral("0");
    QString defaultValue;

signals:
    void fieldEvent(Fgl::Event event);

protected:
    void nextCheckState() override;

private:
    void init();
};
