#pragma once

#include "ArrayForm.h"
#include "GanttWidget.h"

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QHash>

// A form with the Gantt array s_plan_gantt built by the real form builder; rows are given by
// role ("art", "linie", "tag", ...) and land in the hidden table as the program sends them.
struct GanttFixture
{
    static QStringList roles()
    {
        return {"art", "linie", "text", "tag", "von", "bis", "farbe", "rahmen", "tip", "fest",
                "start", "tage", "tagesbeginn", "baender", "band_std"};
    }

    static QStringList columns()
    {
        QStringList names;
        for (const QString &role : roles())
            names << QStringLiteral("g_") + role;
        return names;
    }

    explicit GanttFixture(const QString &tabName = QStringLiteral("s_plan_gantt"))
        : tabName(tabName)
        , array({{tabName, columns()}})
    {
        gantt = array.form->findChild<GanttWidget *>();
    }

    // The scene polishes the items it was given on its next pass of the event loop; one
    // destroyed before that looks each item up in its list of unpolished ones, which took
    // seconds for a chart of ten years whose test ended right after it was drawn.
    ~GanttFixture()
    {
        if (gantt)
            QCoreApplication::sendPostedEvents(gantt->scene(), QEvent::MetaCall);
    }

    using Row = QHash<QString, QString>;

    static QList<QStringList> cells(const QList<Row> &rows)
    {
        QList<QStringList> out;
        for (const Row &row : rows) {
            QStringList line;
            for (const QString &role : roles())
                line << row.value(role);
            out << line;
        }
        return out;
    }

    void fill(const QList<Row> &rows) { array.fill(tabName, cells(rows)); }
    TableView *table() const { return array.table(tabName); }

    QString tabName;
    ArrayForm array;
    GanttWidget *gantt = nullptr;
};
