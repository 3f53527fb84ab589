#include "ButtonEdit.h"

ButtonEdit::ButtonEdit(QWidget *parent)
    : LineEdit(parent)
{
}

void ButtonEdit::buttonClicked()
{
}
