// 50 and 500 dashboard tiles made, added to a dashboard and laid out in one pass, against a bare
// QGraphicsScene placing as many proxy widgets of the same size with one label each; the two
// interleaved, the medians of five rounds.
#include "BenchSize.h"
#include "DashboardItem.h"
#include "DashboardScene.h"
#include "DashboardView.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Takes its vector by value, so sorting leaves the caller's rounds in the order they were timed.
// With five rounds it returns index 2, the middle one; with a single round index 0; with no rounds
// 0.
qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment;
    setClientApplicationNames();
    QApplication app(argc, argv);
    silenceDiagnostics(true);

    // Takes up the item counts of both sides and is printed at the end, so the results of the
    // timed work stay in use.
    qint64 sink = 0;
    // Once each first, so that neither side pays for loading fonts, styles and resources.
    {
        DashboardView warm(QStringLiteral("1"), QStringLiteral("MAIN"), QString());
        auto *tile = new DashboardItem(QStringLiteral("W"), QStringLiteral("x"), QStringLiteral("Warm"), QStringLiteral("p a"));
        warm.addWidgetToScene(tile, warm.nextInsertPos(tile->size()), QStringLiteral("p a"));
        warm.updateItems();
    }

    for (int tiles : benchSmall() ? QList<int>{20} : QList<int>{50, 500}) {
        std::vector<qint64> bare;
        std::vector<qint64> dashboard;
        for (int round = 0; round < benchSize(5, 1); ++round) {
            QElapsedTimer timer;
            timer.start();
            {
                // The scene lives in its own block and the clock is read after the closing brace,
                // so destroying the scene and its widgets counts towards the bare time. The view
                // below is scoped the same way; keep the two alike.
                QGraphicsScene scene(0, 0, 800, 600);
                int x = 21;
                int y = 0;
                for (int i = 0; i < tiles; ++i) {
                    auto *widget = new QWidget;
                    auto *layout = new QVBoxLayout(widget);
                    layout->addWidget(new QLabel(QStringLiteral("Tile %1").arg(i)));
                    widget->setFixedSize(183, 112);
                    QGraphicsProxyWidget *proxy = scene.addWidget(widget);
                    // Wraps like a flow layout: x runs 21, 216, 411, 606, and 606 + 183 = 789
                    // still fits into 800. The fifth tile would end at 801 + 183 = 984, so it
                    // starts the next row at 21, 124. The steps of 195 and 124 leave a gap of 12
                    // either way.
                    if (x + 183 > 800) {
                        x = 21;
                        y += 124;
                    }
                    proxy->setPos(x, y);
                    x += 195;
                }
                sink += scene.items().size();
            }
            const qint64 bareNs = timer.nsecsElapsed();

            timer.restart();
            {
                DashboardView view(QStringLiteral("1"), QStringLiteral("MAIN"), QString());
                for (int i = 0; i < tiles; ++i) {
                    const QString name = QStringLiteral("T%1").arg(i);
                    auto *tile = new DashboardItem(name, QStringLiteral("x"), QStringLiteral("Tile %1").arg(i), QStringLiteral("p a"));
                    // The position is asked for tile by tile, after the one before was added, so
                    // the search for a free place is part of the measured cost.
                    view.addWidgetToScene(tile, view.nextInsertPos(tile->size()), QStringLiteral("p a"));
                }
                // Called once after the loop, not per tile: the figure stands for one layout pass
                // over the whole dashboard.
                view.updateItems();
                sink += view.scene()->dashboardItems().size();
            }
            const qint64 dashboardNs = timer.nsecsElapsed();

            bare.push_back(bareNs);
            dashboard.push_back(dashboardNs);
        }
        const qint64 bareNs = median(bare);
        const qint64 dashboardNs = median(dashboard);
        std::printf("tiles:                          %d of 183 x 112\n", tiles);
        std::printf("bare QGraphicsScene proxies:    %8.1f us per tile\n", bareNs / 1000.0 / tiles);
        std::printf("dashboard tiles, laid out:      %8.1f us per tile\n", dashboardNs / 1000.0 / tiles);
        // The cast keeps the division from being cut to a whole number; a bare time of 0 prints
        // 0.00 instead of dividing by it.
        std::printf("ratio (goal <= 3):              %8.2f\n", bareNs ? double(dashboardNs) / bareNs : 0.0);
    }
    std::printf("(checksum %lld)\n", static_cast<long long>(sink));
    return 0;
}
