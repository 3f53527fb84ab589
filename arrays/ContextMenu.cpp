#include "ContextMenu.h"

ContextMenu::ContextMenu(QString title, QWidget *parent)
    : QMenu(title, parent)
{
}
