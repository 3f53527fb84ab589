#include "DateEdit.h"

DateEdit::DateEdit(QWidget *parent)
    : LineEdit(parent)
{
}

void DateEdit::buttonClicked()
{
}
