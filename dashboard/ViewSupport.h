#pragma once

#include "WebPane.h"

#include <QAbstractItemModel>
#include <QString>
#include <QTimer>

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
// Runs the script a view built last, when there is a page and a script.
void runPendingScript(WebPane *pane, const QString &pendingScript);
// The end of a page load: false after writing failureLine to the error stream; else the page
// gets its surface and the script waiting for it, and true.
bool finishPageLoad(WebPane *pane, bool ok, const char *failureLine, const QString &pendingScript);

// The rebuild timer of a view over a screen array: single-shot, interval 0, running the view's
// rebuildFromModel; the model's changes restart it through scheduleRebuild (rows removed alone
// change nothing shown).
template <typename View>
QTimer *rebuildTimer(View *view, QAbstractItemModel *model)
{
    auto *timer = new QTimer(view);
    timer->setSingleShot(true);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, view, &View::rebuildFromModel);
    if (model) {
        QObject::connect(model, &QAbstractItemModel::dataChanged, view, &View::scheduleRebuild);
        QObject::connect(model, &QAbstractItemModel::modelReset, view, &View::scheduleRebuild);
        QObject::connect(model, &QAbstractItemModel::rowsInserted, view, &View::scheduleRebuild);
        QObject::connect(model, &QAbstractItemModel::layoutChanged, view, &View::scheduleRebuild);
    }
    return timer;
}

// The 4GL array model behind a table's model (the source of a sort/filter proxy).
QAbstractItemModel *arrayModel(QAbstractItemModel *model);

// A cell as the 4GL program sent it (stored-text role), the shown text when that has none;
// empty for a negative column or a missing model.
QString cellText(const QAbstractItemModel *model, int row, int column);

// A number text of 4GL data: trimmed, read in the C locale (no group separators), else in the
// German locale, else 0. Never infinite or NaN.
double parseNumber(const QString &text);

} // namespace ViewSupport
