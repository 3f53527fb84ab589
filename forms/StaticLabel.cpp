#include "StaticLabel.h"

StaticLabel::StaticLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
}
