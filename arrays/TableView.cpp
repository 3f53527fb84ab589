#include "TableView.h"

#include "Label.h"

TableView::TableView(QWidget *parent)
    : QTableView(parent)
{
}

void TableView::setColumnName(int col, QString name)
{
    m_columnNames.insert(col, name);
}

QString TableView::getColumnName(int column) const
{
    return m_columnNames.value(column);
}

void TableView::setColumnLabel(int col, Label *label)
{
    Q_UNUSED(col);
    Q_UNUSED(label);
}

QLabel *TableView::getColumnLabel(int column) const
{
    Q_UNUSED(column);
    return nullptr;
}

void TableView::setColumnDefaults(int col, int width, bool hidden)
{
    m_columnDefaults.insert(col, {width, hidden});
}

bool TableView::isReadOnlyColumn(int col) const
{
    Q_UNUSED(col);
    return false;
}

void TableView::stretchWidestColumn()
{
}

void TableView::restorePersistentSettings()
{
}

void TableView::restoreSortOrder()
{
}

void TableView::setArrCount(int count)
{
    arrCount = count;
}

void TableView::setMaxArrSize(int size)
{
    maxArrSize = size;
}

void TableView::setInputEnabled(bool enabled)
{
    Q_UNUSED(enabled);
}

int TableView::enterableRows() const
{
    return 0;
}

void TableView::setText(QString text, int row, int col)
{
    Q_UNUSED(text);
    Q_UNUSED(row);
    Q_UNUSED(col);
}

void TableView::clearRowsFrom(int row)
{
    Q_UNUSED(row);
}

void TableView::insertRow()
{
}

void TableView::deleteRow()
{
}

void TableView::resetDisplayArrayPosition()
{
}

void TableView::setArrLine(int row)
{
    Q_UNUSED(row);
}

void TableView::setScrLine(int row)
{
    Q_UNUSED(row);
}

void TableView::setCurrentField(int row, int column, bool sendEvents)
{
    Q_UNUSED(row);
    Q_UNUSED(column);
    Q_UNUSED(sendEvents);
}

void TableView::setCurrentColumn(int column)
{
    Q_UNUSED(column);
}

void TableView::placeCursor(const QModelIndex &index, QItemSelectionModel::SelectionFlags flags)
{
    Q_UNUSED(index);
    Q_UNUSED(flags);
}

QStringList TableView::cellReference(const QModelIndex &index) const
{
    Q_UNUSED(index);
    return {tableName, QStringLiteral("0"), QString()};
}

void TableView::markupEditorFor(const QModelIndex &index)
{
    Q_UNUSED(index);
}

void TableView::batchEventConsumed()
{
}

void TableView::queuedCellChangeSent(const Fgl::Event &event)
{
    Q_UNUSED(event);
}

void TableView::continuePaste()
{
}

bool TableView::startPaste(const QString &text)
{
    Q_UNUSED(text);
    return false;
}

void TableView::forwardedDragEvent(QEvent *event)
{
    Q_UNUSED(event);
}

void TableView::copyTable()
{
}

void TableView::copyRow(QModelIndex index)
{
    Q_UNUSED(index);
}

void TableView::copyCell(QModelIndex index)
{
    Q_UNUSED(index);
}

void TableView::copyColumn(int column)
{
    Q_UNUSED(column);
}

void TableView::fieldChanged(QModelIndex current, QModelIndex previous)
{
    Q_UNUSED(previous);
    lastRecordedCell = current;
}
