#include "SheetScrollArea.h"

SheetScrollArea::SheetScrollArea(QWidget *parent)
    : QScrollArea(parent)
{
}
