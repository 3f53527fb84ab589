#pragma once

#include <QString>

class QWidget;

// One line describing a widget's geometry, frame, margins, maximized and visible state,
// starting with "GEOMTRACE" and the label; for the geometry logs.
QString geometryTrace(const char *label, const QWidget *widget);
