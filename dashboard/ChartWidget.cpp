#include "ChartWidget.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

ChartWidget::ChartWidget(QWidget *parent)
    : QWidget(parent)
{
}

void ChartWidget::initialiseWidget()
{
}

int ChartWidget::readChart(const QString &file, const char *kind)
{
    QFile in(QDir(QDir::tempPath()).filePath(file));
    bool hasValues = false;
    if (in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream stream(&in);
        while (!stream.atEnd() && !hasValues)
            hasValues = stream.readLine().contains(QLatin1Char('|'));
    }
    if (!hasValues) {
        qDebug("No values for %s", kind);
        return 1;
    }
    return 0;
}

int ChartWidget::createBarChart(QString file)
{
    return readChart(file, "barChart");
}

int ChartWidget::createLineChart(QString file)
{
    return readChart(file, "lineChart");
}

int ChartWidget::createPieChart(QString file)
{
    return readChart(file, "pieChart");
}
