#pragma once

#include <QString>

class QAbstractItemModel;
class WebPane;

// What the chart pages and the views over hidden screen arrays share.
namespace ViewSupport {

// The page background for the theme in force: "#262624" in dark mode, else the theme's
// window background, as "#rrggbb".
QString pageSurfaceColour();
// Gives a loaded chart page that background.
void applySurface(WebPane *pane);

// The 4GL array model behind a table's model (the source of a sort/filter proxy).
QAbstractItemModel *arrayModel(QAbstractItemModel *model);

// A cell as the 4GL program sent it (stored-text role), the shown text when that has none;
// empty for a negative column or a missing model.
QString cellText(const QAbstractItemModel *model, int row, int column);

// A number text of 4GL data: trimmed, read in the C locale (no group separators), else in the
// German locale, else 0. Never infinite or NaN.
double parseNumber(const QString &text);

} // namespace ViewSupport
