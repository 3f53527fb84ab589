#pragma once

#include "ScriptedPane.h"

#include <QList>
#include <QString>

// A screen array named s_..._graph or s_..._line shown as a chart instead of a grid: the hidden
// table's rows become bar and line series on the chart page, redrawn whenever the 4GL program
// changes the array.
class KpiGraphWidget : public ScriptedPane
{
    Q_OBJECT

public:
    KpiGraphWidget(TableView *view, const QString &kind, QWidget *parent = nullptr);

    QString kind() const { return m_chartKind; }
    // The setSeries call for the array as it is now; empty when it yields no series.
    QString buildSeriesCall();

public slots:
    void rebuildFromModel() override;

private:
    void resolveColumns();

    QString m_chartKind;

    int m_yearColumn = -1;
    int m_monthColumn = -1;
    int m_dateColumn = -1;
    int m_labelColumn = -1;
    int m_label1Column = -1;
    int m_label2Column = -1;
    int m_presetsColumn = -1;
    QList<int> m_valueColumns;
};
