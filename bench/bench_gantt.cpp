// Rebuilding and laying out a large Gantt chart through ten resizes, next to a bare
// QGraphicsScene filled with as many rectangle and text items; and the chart at twice the rows.
#include "ArrayForm.h"
#include "FglTypes.h"
#include "GanttWidget.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>

#include <cstdio>

namespace {

// The order here is the column order of the array: chartRows writes its cells and measure names
// its columns from this one list, so the two can't drift apart. A key used in a row but absent
// here is dropped without notice.
const QStringList roles{"art", "linie", "text", "tag", "von", "bis", "farbe", "rahmen", "tip", "fest",
                        "start", "tage", "tagesbeginn", "baender", "band_std"};

// Lines, bars, markers, working windows and legend entries over 30 days, with bands.
QList<QStringList> chartRows(int count)
{
    const QDate start(2025, 2, 3);
    QList<QStringList> rows;
    // One line per 20 rows and at least one: 2,000 rows give 100 lines, 100 rows give 5.
    const int lines = qMax(1, count / 20);
    // Turns named values into a full row in the order of `roles`; a role that isn't given becomes
    // an empty cell.
    auto add = [&](QHash<QString, QString> values) {
        QStringList row;
        for (const QString &role : roles)
            row << values.value(role);
        rows << row;
    };
    // Only this first row carries the start date, the number of days and the bands; the other
    // lines, added from index 1 on, leave those cells empty.
    add({{"art", "L"}, {"linie", "L0"}, {"text", "Linie 0"}, {"start", start.toString("dd.MM.yyyy")}, {"tage", "30"},
         {"tagesbeginn", "6"}, {"baender", "Früh,Spät,Nacht"}, {"band_std", "8"}});
    for (int l = 1; l < lines; ++l)
        add({{"art", "L"}, {"linie", QStringLiteral("L%1").arg(l)}, {"text", QStringLiteral("Maschine %1").arg(l)}});
    for (int f = 0; f < 6; ++f)
        add({{"art", "F"}, {"text", QStringLiteral("Status %1").arg(f)}, {"farbe", "blue"}, {"rahmen", "red"}});
    int i = 0;
    // Fills up to exactly `count` rows, the lines and the six legend entries included: of 2,000
    // rows, 1,894 come from this loop.
    while (rows.size() < count) {
        const QString line = QStringLiteral("L%1").arg(i % lines);
        // The day moves on once each line has had an entry, and starts over after 30 days. With
        // 100 lines, i = 250 lands on L50 on 05.02.2025.
        const QString day = start.addDays((i / lines) % 30).toString("dd.MM.yyyy");
        // Of ten entries in a row, seven are bars, two are markers and one is a working window.
        // The bars last one hour and start two hours apart: kind 3 runs from 12 to 13.
        const int kind = i % 10;
        if (kind < 7)
            add({{"art", "B"}, {"linie", line}, {"tag", day}, {"von", QString::number(6 + kind * 2)},
                 {"bis", QString::number(7 + kind * 2)}, {"text", QStringLiteral("Auftrag %1").arg(i)},
                 {"farbe", "green"}, {"rahmen", "black"}, {"tip", "Kunde|Termin"}});
        else if (kind < 9)
            add({{"art", "M"}, {"linie", line}, {"tag", day}, {"von", "20"}, {"bis", "21"}, {"farbe", "yellow"}});
        else
            add({{"art", "A"}, {"linie", line}, {"tag", day}, {"von", "6"}, {"bis", "22"}});
        ++i;
    }
    return rows;
}

// Both times are totals over the rebuild and all resizes, not per pass. The items are those in the
// chart's scene after the last resize.
struct Run
{
    double chartMs = 0;
    double floorMs = 0;
    int items = 0;
};

Run measure(int rowCount, int resizes)
{
    QStringList columns;
    for (const QString &role : roles)
        columns << QStringLiteral("g_") + role;
    ArrayForm array({{"s_bench_gantt", columns}});
    array.form->resize(1200, 700);
    array.form->show();
    auto *gantt = array.form->findChild<GanttWidget *>();
    array.fill("s_bench_gantt", chartRows(rowCount));
    QCoreApplication::processEvents(); // the fill's signals, folded into one rebuild

    QElapsedTimer timer;
    timer.start();
    gantt->rebuildFromModel();
    QCoreApplication::processEvents();
    // As on screen, each resize comes from the event loop, which also polishes the new items.
    for (int r = 0; r < resizes; ++r) {
        // Each size differs from the one before, so no resize is a no-op: ten of them go from 900
        // x 600 to 1260 x 510.
        gantt->resize(900 + 40 * r, 600 - 10 * r);
        QCoreApplication::processEvents();
    }
    Run run;
    run.chartMs = timer.nsecsElapsed() / 1e6;

    int rects = 0;
    int texts = 0;
    // Whatever isn't a simple text item counts as a rectangle, so the floor gets as many items as
    // the chart even where the chart draws other shapes.
    for (QGraphicsItem *item : gantt->scene()->items()) {
        if (item->type() == QGraphicsSimpleTextItem::Type)
            ++texts;
        else
            ++rects;
    }
    run.items = rects + texts;

    QGraphicsScene floor;
    timer.restart();
    // One pass more than there are resizes, because the chart also had its rebuild: ten resizes
    // mean eleven fills. Clearing the scene first puts the deletion of the old items into the
    // time.
    for (int r = 0; r <= resizes; ++r) {
        floor.clear();
        // The integer division comes before the multiplication, so 500 items share a row: item
        // 1234 sits at x 234, y 56.
        for (int i = 0; i < rects; ++i)
            floor.addRect(QRectF(i % 500, i / 500 * 28, 20, 20), QPen(Qt::black), QBrush(Qt::green));
        for (int i = 0; i < texts; ++i)
            floor.addSimpleText(QStringLiteral("Auftrag %1").arg(i))->setPos(i % 500, i / 500 * 28);
        QCoreApplication::processEvents();
    }
    run.floorMs = timer.nsecsElapsed() / 1e6;
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment;
    setClientApplicationNames();
    QApplication app(argc, argv);
    // Matches the day.month.year dates that chartRows writes, and is set before the first form is
    // built.
    Fgl::env.insert(QStringLiteral("DBDATE"), QStringLiteral("DMY4."));

    const bool small = qEnvironmentVariableIntValue("TESK_BENCH_SMALL") == 1;
    const int rows = small ? 100 : 2000;
    const int resizes = small ? 1 : 10;
    const Run base = measure(rows, resizes);
    std::printf("rows x days:                   %d x 30, %d resizes, %d scene items\n", rows, resizes, base.items);
    std::printf("Gantt rebuild and relayouts:   %8.1f ms\n", base.chartMs);
    std::printf("bare QGraphicsScene fills:     %8.1f ms   (ratio %.2f)\n", base.floorMs, base.chartMs / base.floorMs);
    if (!small) {
        // Twice the rows also means twice the lines, 200 instead of 100. A factor near 2 speaks
        // for linear growth, one near 4 for quadratic.
        const Run twice = measure(2 * rows, resizes);
        std::printf("%d rows:                     %8.1f ms   (%.2f x the %d-row time)\n", 2 * rows, twice.chartMs,
                    twice.chartMs / base.chartMs, rows);
    }
    return 0;
}
