/*
 * Adds nothing to QStackedWidget at run time but the redeclared property.
 */
#include "SheetStack.h"

SheetStack::SheetStack(QWidget *parent)
    : QStackedWidget(parent)
{
}
