#pragma once

#include <QString>
#include <QWidget>

// Stand-in of the chart window: reads the '|'-separated data file of the temporary directory
// and reports whether it holds values; it draws nothing.
class ChartWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ChartWidget(QWidget *parent = nullptr);

    void initialiseWidget();
    // 0 when drawn, non-zero when the file holds no values.
    int createBarChart(QString file);
    int createLineChart(QString file);
    int createPieChart(QString file);

private:
    int readChart(const QString &file, const char *kind);
};
