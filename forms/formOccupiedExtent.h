#pragma once

#include <QSize>

class QWidget;

// The widget's size extended to the right and bottom edges of its visible, non-window
// descendants; -1 x -1 for null.
QSize formOccupiedExtent(QWidget *widget);
