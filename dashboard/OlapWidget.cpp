#include "OlapWidget.h"

#include "TableView.h"

OlapWidget::OlapWidget(TableView *view, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
{
}

TableView *OlapWidget::tableView() const
{
    return qobject_cast<TableView *>(m_view.data());
}
