#pragma once

#include <QString>
#include <QStringList>

// What a report's diagram shows, gathered from the data file on the report's thread and handed
// to the GUI thread, where the chart window renders it. Holds no widget.
struct DiagramData
{
    enum Kind { Empty, Bar, Pie };

    Kind kind = Empty;
    QStringList xAxisLabels;
    QStringList yAxisDescriptions;
    QStringList barSets; // per category the two values in C notation joined by '|'
    QStringList sliceNames;
    QStringList sliceValues; // as the data file writes them
};

// Renders the diagram into folder + "/Pictures/" + fileName; true when the picture was stored.
// Runs on the GUI thread only (the chart is a window).
bool renderReportDiagram(const DiagramData &data, const QString &folder, const QString &fileName);
