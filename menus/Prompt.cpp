#include "Prompt.h"

Prompt::Prompt(QString text, int charMode, int fieldAttribute, QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    Q_UNUSED(text);
    Q_UNUSED(charMode);
    Q_UNUSED(fieldAttribute);
}
