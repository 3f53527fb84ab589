#include "SheetScrollArea.h"

#include "SheetPane.h"

SheetScrollArea::SheetScrollArea(QWidget *parent)
    : QScrollArea(parent)
{
    // The viewport is an ancestor of every widget in the area too; it keeps what the scroll
    // area gave its own, and its place under the scroll bars.
    QWidget *given = viewport();
    auto *pane = new SheetPane;
    pane->setObjectName(given->objectName());
    pane->setBackgroundRole(given->backgroundRole());
    pane->setAutoFillBackground(given->autoFillBackground());
    setViewport(pane);
    pane->lower();
}
