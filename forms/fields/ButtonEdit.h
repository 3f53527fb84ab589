#pragma once

#include "LineEdit.h"

class QPushButton;

// A one-line field with a push button at its right edge.
class ButtonEdit : public LineEdit
{
    Q_OBJECT

public:
    explicit ButtonEdit(QWidget *parent = nullptr);

    // The field's button, or null.
    QPushButton *getButtonObj() const { return m_button; }

public slots:
    void buttonClicked();

private:
    QPushButton *m_button = nullptr;
};
