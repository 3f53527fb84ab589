#include "TextEdit.h"

TextEdit::TextEdit(QWidget *parent)
    : QTextEdit(parent)
{
    setProperty("touched", false);
}

void TextEdit::setNoEntry(bool on)
{
    noEntry = on;
}

void TextEdit::setWantReturns(bool on)
{
    wantReturns = on;
}

bool TextEdit::isFull() const
{
    return false;
}

void TextEdit::copyText()
{
}
