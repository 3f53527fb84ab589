#pragma once

#include "FieldButtonEdit.h"

// A line field whose button at the right edge raises the 4GL action named in the form.
class ButtonEdit : public FieldButtonEdit
{
    Q_OBJECT

public:
    ButtonEdit(QString image, QWidget *parent = nullptr);

    QString image;
    QString buttonKey;

    void setButtonKey(QString bk);

public slots:
    void buttonClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
};
