#include "TableModel.h"

TableModel::TableModel(int rows, int columns, QObject *parent)
    : QAbstractTableModel(parent)
    , m_columns(qMax(0, columns))
{
    for (int r = 0; r < qMax(0, rows); ++r)
        m_cells.append(QStringList(QList<QString>(m_columns)));
}

int TableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_cells.size());
}

int TableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant TableModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == ValueRole)
        return m_cells.at(index.row()).at(index.column());
    return QVariant();
}

bool TableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    m_cells[index.row()][index.column()] = value.toString();
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool TableModel::insertRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || count <= 0 || row < 0 || row > m_cells.size())
        return false;
    beginInsertRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i)
        m_cells.insert(row, QStringList(QList<QString>(m_columns)));
    endInsertRows();
    return true;
}

bool TableModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || count <= 0 || row < 0 || row + count > m_cells.size())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    m_cells.remove(row, count);
    endRemoveRows();
    return true;
}

Qt::ItemFlags TableModel::flags(const QModelIndex &index) const
{
    return QAbstractTableModel::flags(index);
}

void TableModel::setColumnLabel(int column, QObject *label)
{
    Q_UNUSED(column);
    Q_UNUSED(label);
}

QObject *TableModel::columnLabel(int column) const
{
    Q_UNUSED(column);
    return nullptr;
}

void TableModel::beginBulkFill()
{
}

void TableModel::endBulkFill()
{
}

void TableModel::setCellColor(int row, int col, const QString &background, const QString &foreground)
{
    Q_UNUSED(row);
    Q_UNUSED(col);
    Q_UNUSED(background);
    Q_UNUSED(foreground);
}

void TableModel::setRowColor(int row, const QString &background, const QString &foreground)
{
    Q_UNUSED(row);
    Q_UNUSED(background);
    Q_UNUSED(foreground);
}

void TableModel::clearColors()
{
}
