#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class TableView;

// Stand-in of the bar or line chart over a hidden screen-array table: shows nothing.
class KpiGraphWidget : public QWidget
{
    Q_OBJECT

public:
    KpiGraphWidget(TableView *view, const QString &kind, QWidget *parent = nullptr);

    QString kind() const { return m_kind; }
    TableView *tableView() const;

private:
    QPointer<QWidget> m_view;
    QString m_kind;
};
