#include "Button.h"

Button::Button(QWidget *parent)
    : QPushButton(parent)
{
}

void Button::buttonClicked()
{
}
