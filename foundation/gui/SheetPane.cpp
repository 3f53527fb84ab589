/*
 * Only hands the parent on; the class differs by its property declaration.
 */
#include "SheetPane.h"

SheetPane::SheetPane(QWidget *parent)
    : QWidget(parent)
{
}
