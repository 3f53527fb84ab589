#pragma once

#include <QPointer>
#include <QWidget>

class TableView;

// Stand-in of a view over a hidden screen-array table: keeps the table, shows nothing.
class OlapWidget : public QWidget
{
    Q_OBJECT

public:
    OlapWidget(TableView *view, QWidget *parent = nullptr);

    TableView *tableView() const;

private:
    QPointer<QWidget> m_view;
};
