#include "KpiGraphWidget.h"

#include "TableView.h"

KpiGraphWidget::KpiGraphWidget(TableView *view, const QString &kind, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
    , m_kind(kind)
{
}

TableView *KpiGraphWidget::tableView() const
{
    return qobject_cast<TableView *>(m_view.data());
}
