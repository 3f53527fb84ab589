#include "GanttWidget.h"

#include "TableView.h"

GanttWidget::GanttWidget(TableView *view, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
{
}

TableView *GanttWidget::tableView() const
{
    return qobject_cast<TableView *>(m_view.data());
}
