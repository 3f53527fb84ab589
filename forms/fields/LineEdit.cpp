#include "LineEdit.h"

LineEdit::LineEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setProperty("touched", false);
}

void LineEdit::setNoEntry(bool on)
{
    noEntry = on;
}

void LineEdit::setSqlType(QString type)
{
    prevSqlType = sqlType;
    sqlType = type;
    dataType = Fgl::decodeDataType(type);
}

int LineEdit::byteLimit() const
{
    return additionalByteLimit;
}

bool LineEdit::fullAfterNextKey(bool overwrite) const
{
    Q_UNUSED(overwrite);
    return false;
}

void LineEdit::typeOver(QKeyEvent *event)
{
    Q_UNUSED(event);
}

bool LineEdit::pasteIntoArray(QClipboard::Mode mode)
{
    Q_UNUSED(mode);
    return false;
}

void LineEdit::markup()
{
}

void LineEdit::copyText()
{
}
