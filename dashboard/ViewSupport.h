#pragma once

#include "WebPane.h"

#include <QAbstractItemModel>
#include <QString>

class QVBoxLayout;

// What the chart pages and the views over hidden screen arrays share.
namespace ViewSupport {

// The page background for the theme in force: "#262624" in dark mode, else the theme's
// window background, as "#rrggbb".
QString pageSurfaceColour();
// Gives a loaded chart page that background.
void applySurface(WebPane *pane);

// The page pane of a view over a screen array, added to its layout; null, with the web
// module's note in its place, where there is no web engine.
WebPane *addPage(QWidget *view, QVBoxLayout *layout, WebPane::Options options);

// The 4GL array model behind a table's model (the source of a sort/filter proxy).
QAbstractItemModel *arrayModel(QAbstractItemModel *model);

// A cell as the 4GL program sent it (stored-text role), the shown text when that has none;
// empty for a negative column or a missing model.
QString cellText(const QAbstractItemModel *model, int row, int column);

// A number text of 4GL data: trimmed, read in the C locale (no group separators), else in the
// German locale, else 0. Never infinite or NaN.
double parseNumber(const QString &text);

} // namespace ViewSupport
