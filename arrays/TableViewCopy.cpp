// Cell, row, column and table copies as plain text on the clipboard.
#include "TableView.h"

#include "TableModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>

namespace {

// Writes the regular clipboard only; on platforms with a separate mouse selection, that selection
// stays as it was.
void putOnClipboard(const QString &text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

} // namespace

// Asks the index's own model, so an index of the view's model and one of a model beneath it both
// work. An invalid index has no model and gives an empty string.
QString TableView::cellCopyText(QModelIndex index) const
{
    const QAbstractItemModel *cells = index.model();
    if (!cells)
        return QString();
    // The text the program sent, not its shortened display form.
    const QVariant stored = cells->data(index, TableModel::ValueRole);
    if (stored.isValid() && !stored.isNull())
        return stored.toString();
    return cells->data(index, Qt::DisplayRole).toString();
}

void TableView::copyCell(QModelIndex index)
{
    putOnClipboard(model() ? cellCopyText(model()->index(index.row(), index.column())) : QString());
}

// Walks the columns by visual position and maps each to its logical index, so the cells come out
// in the order the user has dragged them into, without the hidden ones.
void TableView::copyRow(QModelIndex index)
{
    if (!model())
        return;
    const QHeaderView *header = horizontalHeader();
    QString text;
    for (int visual = 0; visual < model()->columnCount(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (isColumnHidden(column))
            continue;
        text += cellCopyText(model()->index(index.row(), column)) + QLatin1Char('\t');
    }
    putOnClipboard(text.trimmed());
}

// Takes a logical column and follows the row order of the view's model. Each value ends with a
// line feed, the last one too, and no heading is written.
void TableView::copyColumn(int column)
{
    if (!model())
        return;
    QString text;
    for (int row = 0; row < model()->rowCount(); ++row)
        text += cellCopyText(model()->index(row, column)) + QLatin1Char('\n');
    putOnClipboard(text);
}

void TableView::copyTable()
{
    if (!model())
        return;
    const QHeaderView *header = horizontalHeader();
    // The visible columns are collected once, so that the heading and all rows share one order.
    QList<int> columns;
    for (int visual = 0; visual < model()->columnCount(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (!isColumnHidden(column))
            columns << column;
    }
    QStringList heading;
    for (int column : std::as_const(columns)) {
        const QLabel *label = getColumnLabel(column);
        // A column without a label still gets an empty heading, which keeps the later headings
        // above their own cells.
        heading << (label ? label->text() : QString());
    }
    QString text = heading.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (int row = 0; row < model()->rowCount(); ++row) {
        QStringList cells;
        for (int column : std::as_const(columns)) {
            QString cell = cellCopyText(model()->index(row, column));
            // A line feed inside a cell would start a new row where the text is pasted, and a
            // quote could be read as a delimiter.
            cell.remove(QLatin1Char('"'));
            cell.remove(QLatin1Char('\n'));
            cells << cell;
        }
        text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    putOnClipboard(text);
}
