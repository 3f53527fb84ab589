#include "ToolBar.h"

ToolBar::ToolBar(QWidget *parent)
    : QToolBar(parent)
{
}

void ToolBar::parseFile(QDomDocument document)
{
    Q_UNUSED(document);
}
