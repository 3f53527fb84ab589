#pragma once

#include <QList>
#include <QModelIndex>
#include <QPair>

class QSortFilterProxyModel;
class QWidget;
class TableModel;
class TableView;

// The cells of a screen array as the form's moves see them: the table model behind the view's
// sort proxy, the model's numbers of a cell, the columns the cursor may enter.
namespace FormArrayCells {

// The screen-array model behind a view's sort proxy, or null when the view has none.
struct ArrayModels
{
    QSortFilterProxyModel *proxy = nullptr;
    TableModel *model = nullptr;
};

ArrayModels arrayModels(const TableView *view);
QModelIndex toModel(const ArrayModels &models, const QModelIndex &index);

// Where the cursor of a screen array stands, in the table model's 0-based numbers.
struct ArrayPlace
{
    ArrayModels models;
    int row = -1;
    int column = -1;
    int rowCount = 0;
    int colCount = 0;
};

// False for a table without a table model behind a sort proxy.
bool arrayPlace(TableView *view, ArrayPlace &place);

struct TablePlace
{
    TableView *view = nullptr;
    ArrayPlace place;
};
// The enabled tables among the widgets that have a table model, with where their cursors stand.
QList<TablePlace> arrayPlaces(const QList<QWidget *> &widgets);

// A table's current cell in its model's 0-based numbers.
struct TableCursor
{
    TableView *view = nullptr;
    int row = -1;
    int column = -1;
};
// The enabled tables among the widgets that have a model, with their current cells.
QList<TableCursor> tableCursors(const QList<QWidget *> &widgets);
// Row and column (0-based, of the table model) of the table's event cell, else its current cell.
QPair<int, int> arrayCell(TableView *view, const ArrayModels &models);
int currentModelColumn(TableView *view, const ArrayModels &models);
// The enabled screen-array tables among the widgets, in their order.
QList<TableView *> enabledTables(const QList<QWidget *> &widgets);
bool isEnterableColumn(const TableView *view, int column);
// The first column from `from` on that the cursor may enter; -1 when there is none.
int nextEnterableColumn(const TableView *view, int from);

} // namespace FormArrayCells
