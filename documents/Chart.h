#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>

class GraphView;

// The report diagram's window: turns the report's texts into two bar series over categories
// or into pie slices, lets the chart view draw them off screen and stores the picture. Never
// shown on the screen; lives on the GUI thread for one diagram.
class Chart : public QMainWindow
{
public:
    Chart();

    void addBarSet(QString values);
    void addXAxis(QString label);
    void addYAxisDesc(QString description);
    void initalize();
    void initalizePieChart();
    // Stores folder + "/Pictures/diagram.jpg" (or the given file name there).
    bool saveImage(QString folder);
    bool saveImage(const QString &folder, const QString &fileName);

    // Filled by the report directly.
    QStringList sliceValues;
    QStringList sliceNames;

    GraphView *graphView() const { return view; }
    // A slice text as a whole number: '.' groups dropped, ',' the decimal point, halves away
    // from zero; 0 when it is no number.
    static double sliceValue(QString text);

private:
    GraphView *view = nullptr;
    QStringList barSets;
    QStringList xAxisLabels;
    QStringList yAxisDescriptions;
};
