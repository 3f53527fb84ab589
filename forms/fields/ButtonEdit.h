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
    // The pixels the button takes from the text at the right edge; 0 without a button.
    int buttonRoom() const { return m_buttonRoom; }

public slots:
    void buttonClicked();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPushButton *m_button = nullptr;
    int m_buttonRoom = 0;
};
