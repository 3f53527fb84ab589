#pragma once

#include <QString>

class QWidget;

// One "GEOMTRACE" line with the widget's geometry, frame, the frame margins used and where
// they came from, and its maximized and visible state; the caller writes it to settings.log.
QString geometryTrace(const char *label, const QWidget *widget);
