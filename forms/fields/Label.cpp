#include "Label.h"

Label::Label(QWidget *parent)
    : QLabel(parent)
{
}

void Label::setHeaderColor(const QColor &color)
{
    Q_UNUSED(color);
}

void Label::clearPdf()
{
}
