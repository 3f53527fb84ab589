#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

// The window-manager frame margins of a widget's window; all 0 for null.
QMargins wmFrameMargins(const QWidget *widget);

// A window's outer rectangle, frame included, from the frame as the platform knows it now.
// QWidget::frameGeometry() keeps the margins it first read, and reads them once while the window
// manager's frame may still be a 1x1 stub: the window then looks 1x1 until it next moves.
QRect wmFrameGeometry(const QWidget *widget);
