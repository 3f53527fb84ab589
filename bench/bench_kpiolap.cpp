// Building the KPI chart's and the OLAP view's page calls from a large screen array, next to
// a bare loop that reads the same cells by the stored-text role and writes them as JSON.
#include "ArrayForm.h"
#include "KpiGraphWidget.h"
#include "OlapWidget.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSortFilterProxyModel>

#include <cstdio>

namespace {

// The floor: every cell of the used columns by role 258, written with QJsonDocument.
qint64 bareLoop(const QAbstractItemModel *model, const QList<int> &columns, qsizetype *size)
{
    // The clock covers reading the cells, building the JSON tree and serializing it.
    QElapsedTimer timer;
    timer.start();
    QJsonArray rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        QJsonArray row;
        for (int c : columns)
            row.append(model->data(model->index(r, c), Qt::UserRole + 2).toString());
        rows.append(row);
    }
    *size += QJsonDocument(QJsonObject{{QStringLiteral("rows"), rows}}).toJson(QJsonDocument::Compact).size();
    return timer.nsecsElapsed();
}

// Steps past one sort/filter proxy, so that the floor reads the source rows without index mapping;
// a view without such a proxy gives its own model.
QAbstractItemModel *sourceOf(TableView *view)
{
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(view->model());
    return proxy ? proxy->sourceModel() : view->model();
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment;
    setClientApplicationNames();
    // Qt requires this attribute to be set before the application object is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    const bool small = qEnvironmentVariableIntValue("TESK_BENCH_SMALL") == 1;
    const int rows = small ? 200 : 10000;
    const int runs = small ? 1 : 5;

    ArrayForm kpi({{"s_umsatz_graph", {"jahr", "monat", "umsatz", "marge"}}});
    ArrayForm olap({{"s_olap_result", {"o_dim1", "o_dim2", "o_wert1"}}},
                   {"os_akt_zeilen", "os_akt_spalten", "os_total1"});
    QList<QStringList> kpiRows;
    QList<QStringList> olapRows;
    for (int r = 0; r < rows; ++r) {
        // Twelve rows make a year: row 13 becomes 2001, 2, "1013,13" and "6.5", so one amount
        // column has a decimal comma and the other a point.
        kpiRows << QStringList{QString::number(2000 + r / 12), QString::number(r % 12 + 1),
                               QStringLiteral("%1,%2").arg(1000 + r).arg(r % 100), QString::number(r * 0.5)};
        // Row 13 becomes "Kunde 13", "Monat 1", "13.3". As 12 divides 300, a customer always meets
        // the same month, so the large run repeats 300 distinct pairs.
        olapRows << QStringList{QStringLiteral("Kunde %1").arg(r % 300), QStringLiteral("Monat %1").arg(r % 12),
                                QStringLiteral("%1.%2").arg(r).arg(r % 10)};
    }
    kpi.fill("s_umsatz_graph", kpiRows);
    olap.fill("s_olap_result", olapRows);
    olap.setField("os_akt_zeilen", QStringLiteral("Kunde.Name"));
    olap.setField("os_akt_spalten", QStringLiteral("Zeit.Monat"));
    auto *chart = kpi.form->findChild<KpiGraphWidget *>();
    auto *cube = olap.form->findChild<OlapWidget *>();

    // Collects the sizes of all results, which are printed at the end, so that the timed work has
    // a visible use.
    qsizetype sink = 0;
    qint64 kpiNs = 0, olapNs = 0, kpiFloorNs = 0, olapFloorNs = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        sink += chart->buildSeriesCall().size();
        kpiNs += timer.nsecsElapsed();
        timer.restart();
        // The rebuild returns nothing here; its call text is fetched through pendingScript(), and
        // both steps count towards the OLAP time.
        cube->rebuildFromModel();
        sink += cube->pendingScript().size();
        olapNs += timer.nsecsElapsed();
        // Each floor runs in the same round as the widgets and reads as many columns as its array
        // has: four for the chart, three for the cube.
        kpiFloorNs += bareLoop(sourceOf(kpi.table("s_umsatz_graph")), {0, 1, 2, 3}, &sink);
        olapFloorNs += bareLoop(sourceOf(olap.table("s_olap_result")), {0, 1, 2}, &sink);
    }
    std::printf("rows:                          %d, %d runs\n", rows, runs);
    // The times are sums over the rounds, so these are means, not best runs: 50,000,000 ns over 5
    // runs prints as 10.00 ms.
    std::printf("KPI setSeries call:            %8.2f ms\n", kpiNs / 1e6 / runs);
    // Both sums cover the same number of runs, so the ratio needs no division by it; qMax keeps
    // the divisor above zero.
    std::printf("bare loop, 4 columns:          %8.2f ms   (ratio %.2f)\n", kpiFloorNs / 1e6 / runs,
                double(kpiNs) / double(qMax<qint64>(1, kpiFloorNs)));
    std::printf("OLAP setOlap call:             %8.2f ms\n", olapNs / 1e6 / runs);
    std::printf("bare loop, 3 columns:          %8.2f ms   (ratio %.2f)\n", olapFloorNs / 1e6 / runs,
                double(olapNs) / double(qMax<qint64>(1, olapFloorNs)));
    std::printf("(checksum %lld)\n", static_cast<long long>(sink));
    return 0;
}
