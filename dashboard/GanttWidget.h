#pragma once

#include <QPointer>
#include <QWidget>

class TableView;

// Stand-in of a view over a hidden screen-array table: keeps the table, shows nothing.
class GanttWidget : public QWidget
{
    Q_OBJECT

public:
    GanttWidget(TableView *view, QWidget *parent = nullptr);

    TableView *tableView() const;

private:
    QPointer<QWidget> m_view;
};
