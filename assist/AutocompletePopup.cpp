#include "AutocompletePopup.h"

AutocompletePopup::AutocompletePopup(QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint)
{
}
