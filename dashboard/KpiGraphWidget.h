#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAbstractItemModel;
class QTimer;
class QWebEngineView;
class WebPane;
class TableView;

// A screen array named s_..._graph or s_..._line shown as a chart instead of a grid: the hidden
// table's rows become bar and line series on the chart page, redrawn whenever the 4GL program
// changes the array.
class KpiGraphWidget : public QWidget
{
    Q_OBJECT

public:
    KpiGraphWidget(TableView *view, const QString &kind, QWidget *parent = nullptr);

    QString kind() const { return m_chartKind; }
    TableView *tableView() const;
    // The setSeries call for the array as it is now; empty when it yields no series.
    QString buildSeriesCall();
    QString pendingScript() const { return m_pendingScript; }
    bool isPageLoaded() const { return m_pageLoaded; }
    QWebEngineView *view() const;

public slots:
    void scheduleRebuild();
    void rebuildFromModel();

private slots:
    void onLoadFinished(bool ok);

private:
    void resolveColumns();
    void pushToPage();

    QString m_chartKind;
    QPointer<TableView> m_tableView;
    QPointer<QAbstractItemModel> m_itemModel;
    WebPane *m_pane = nullptr;
    QTimer *m_rebuildTimer = nullptr;
    bool m_pageLoaded = false;
    QString m_pendingScript;

    int m_yearColumn = -1;
    int m_monthColumn = -1;
    int m_dateColumn = -1;
    int m_labelColumn = -1;
    int m_label1Column = -1;
    int m_label2Column = -1;
    int m_presetsColumn = -1;
    QList<int> m_valueColumns;
    bool m_columnsResolved = false;
};
