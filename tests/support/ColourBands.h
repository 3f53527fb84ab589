#pragma once

#include <QImage>
#include <QList>
#include <QRect>

// Header only, for tests that look at a screen grab: the rectangles of the runs of rows that
// hold pixels of the colour, top to bottom. A band narrower than minWidth (an icon, a glyph) or
// lower than minHeight (an edge) is left out.
inline QList<QRect> colourBands(const QImage &image, bool (*colour)(QRgb), int minWidth = 0, int minHeight = 0)
{
    QList<QRect> bands;
    QRect band;
    for (int y = 0; y < image.height(); ++y) {
        int left = -1;
        int right = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (colour(image.pixel(x, y))) {
                if (left < 0)
                    left = x;
                right = x;
            }
        }
        if (left >= 0 && right - left + 1 >= minWidth) {
            band = band.isNull() ? QRect(left, y, right - left + 1, 1)
                                 : band.united(QRect(left, y, right - left + 1, 1));
        } else if (!band.isNull()) {
            if (band.height() >= minHeight)
                bands << band;
            band = QRect();
        }
    }
    if (!band.isNull() && band.height() >= minHeight)
        bands << band;
    return bands;
}
