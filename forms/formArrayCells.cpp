/*
 * Translates between the cells a table view shows and the rows and columns of the table model
 * behind its sort proxy. arrayModels finds the two models, toModel converts an index with them,
 * and the other cell functions build on this pair. Nothing is stored between calls, so results
 * hold only until the cursor, the sorting or the model changes.
 */
#include "formArrayCells.h"

#include "TableModel.h"
#include "TableView.h"

#include <QSortFilterProxyModel>

namespace FormArrayCells {

ArrayModels arrayModels(const TableView *view)
{
    ArrayModels models;
    models.proxy = qobject_cast<QSortFilterProxyModel *>(view->model());
    if (models.proxy)
        models.model = qobject_cast<TableModel *>(models.proxy->sourceModel());
    return models;
}

QModelIndex toModel(const ArrayModels &models, const QModelIndex &index)
{
    // Only an index of the proxy itself may be mapped. An invalid index, or one that already
    // belongs to the table model, is returned unchanged. If sorting shows model row 5 first, view
    // row 0 becomes 5.
    if (index.isValid() && models.proxy && index.model() == models.proxy)
        return models.proxy->mapToSource(index);
    return index;
}

bool arrayPlace(TableView *view, ArrayPlace &place)
{
    place.models = arrayModels(view);
    // On failure the row, column and counts of the caller's place keep their earlier values.
    if (!place.models.model)
        return false;
    std::tie(place.row, place.column) = arrayCell(view, place.models);
    place.rowCount = place.models.model->rowCount();
    place.colCount = place.models.model->columnCount();
    return true;
}

QList<TablePlace> arrayPlaces(const QList<QWidget *> &widgets)
{
    QList<TablePlace> places;
    for (TableView *view : enabledTables(widgets)) {
        TablePlace table{view, {}};
        if (arrayPlace(view, table.place))
            places << table;
    }
    return places;
}

QList<TableCursor> tableCursors(const QList<QWidget *> &widgets)
{
    QList<TableCursor> cursors;
    for (TableView *view : enabledTables(widgets)) {
        if (!view->model())
            continue;
        // Unlike arrayPlaces, this also keeps tables without a sort proxy, whose index is used as
        // it is. Without a current cell, row and column are -1.
        const QModelIndex current = toModel(arrayModels(view), view->currentIndex());
        cursors << TableCursor{view, current.row(), current.column()};
    }
    return cursors;
}

QPair<int, int> arrayCell(TableView *view, const ArrayModels &models)
{
    // The event cell goes before the current cell as long as it is valid.
    if (view->eventCell().isValid() && view->eventCell().row() != -1) {
        const QModelIndex cell = toModel(models, view->eventCell());
        return {cell.row(), cell.column()};
    }
    const QModelIndex current = toModel(models, view->currentIndex());
    return {current.row(), current.column()};
}

int currentModelColumn(TableView *view, const ArrayModels &models)
{
    return toModel(models, view->currentIndex()).column();
}

QList<TableView *> enabledTables(const QList<QWidget *> &widgets)
{
    QList<TableView *> tables;
    for (QWidget *widget : widgets) {
        auto *view = qobject_cast<TableView *>(widget);
        if (view && view->isEnabled())
            tables << view;
    }
    return tables;
}

bool isEnterableColumn(const TableView *view, int column)
{
    return !view->isColumnHidden(column) && !view->isReadOnlyColumn(column);
}

// The column `from` itself is tested too, and a negative one starts at 0. With five columns, 0
// hidden and 1 read-only, from 0 gives 2 and from 5 gives -1. A view without a model has no
// columns and gives -1.
int nextEnterableColumn(const TableView *view, int from)
{
    const int columns = view->model() ? view->model()->columnCount() : 0;
    for (int k = qMax(from, 0); k < columns; ++k) {
        if (isEnterableColumn(view, k))
            return k;
    }
    return -1;
}

} // namespace FormArrayCells
