#pragma once

#include <QString>

class QImage;
class QWidget;

// Saves what the widget shows as <TESK_SCREENSHOT_DIR>/<name>.png (build/screenshots/ under
// CTest), for a person to look at. Returns the file written, empty when it could not be saved.
QString saveScreenshot(QWidget *widget, const QString &name);

// Saves a picture taken some other way (a grab of the screen) under the same rules.
QString saveScreenshot(const QImage &image, const QString &name);
