#pragma once

#include <QMargins>

class QWidget;

// The window-manager frame margins of a widget's window; all 0 for null.
QMargins wmFrameMargins(const QWidget *widget);
