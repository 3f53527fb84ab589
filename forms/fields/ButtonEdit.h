#pragma once

#include "LineEdit.h"

class QPushButton;

// A line field whose button at the right edge raises the 4GL action named in the form.
class ButtonEdit : public LineEdit
{
    Q_OBJECT

public:
    ButtonEdit(QString image, QWidget *parent = nullptr);

    QString image;
    QString iconName;
    QString buttonKey;

    void setButtonKey(QString bk);
    // The button, null when the field has none.
    QObject *getButtonObj();
    void updateIconColor(bool focused);

public slots:
    void buttonClicked();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPushButton *m_button = nullptr;
};
