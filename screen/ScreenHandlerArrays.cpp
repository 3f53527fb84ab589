// Screen-array data: DISPLAY ARRAY rows one by one or in bulk, single cells of DISPLAY TO and
// CLEAR, empty rows, cell and row colours, and the array and screen line.
#include "ScreenHandler.h"
#include "ScreenHandlerShared.h"

#include "ArrayRowBatch.h"
#include "Context.h"
#include "Diagnostics.h"
#include "FglForm.h"
#include "HeapRelease.h"
#include "Incidents.h"
#include "LineEditDelegate.h"
#include "Trace.h"
#include "TableModel.h"
#include "TableView.h"

#include <QHeaderView>
#include <QMutexLocker>
#include <QSortFilterProxyModel>

#include <cstdio>

namespace {

QList<TableView *> contextTables(const Context *context)
{
    QList<TableView *> tables;
    if (!context)
        return tables;
    for (QWidget *field : context->fieldList()) {
        if (auto *table = qobject_cast<TableView *>(field))
            tables << table;
    }
    return tables;
}

int modelColumns(const TableView *table)
{
    const TableModel *model = table->tableModel();
    return model ? model->columnCount() : 0;
}

// The column of field i of a record named "tab.*" whose delegate names none. A record may
// list its columns in another order than the table shows them: each value goes under its own.
int recordColumn(const TableView *table, int column, int i)
{
    if (column >= 0)
        return column;
    const int columns = modelColumns(table);
    return columns > 1 ? i : columns - 1;
}

// The first values of a dropped row, as the incident shows them.
QString rowPreview(const QStringList &values)
{
    QString preview = values.mid(0, 8).join(QStringLiteral(" | "));
    if (values.size() > 8)
        preview += QStringLiteral(" | \u2026 (%1 more)").arg(values.size() - 8);
    return preview;
}

// The table colours are meant for: the named record's, else the newest dialog's first.
TableView *colourTable(TableView *named, const Context *context)
{
    if (named)
        return named;
    const QList<TableView *> tables = contextTables(context);
    return tables.isEmpty() ? nullptr : tables.first();
}

// The incident and line of a row whose value count does not fit a table of the dialog.
void reportDrift(const QString &formName, const TableView *table, int row, int columns, const QStringList &values)
{
    const QString tableName = table->objectName().isEmpty() ? QStringLiteral("?") : table->objectName();
    TESK::writeIncident(
        QStringLiteral("arraydrift"),
        QStringLiteral("Form / 4GL column-count mismatch (skipped, not fatal)\nForm:             %1\n"
                       "Table:            %2\nRow index:        %3\nExpected columns: %4\nReceived values:  %5\n\n"
                       "Received row preview:\n%6\n\nIf this repeats with wrong data on screen, the form XML and "
                       "the 4GL are genuinely out of sync (recompile). A one-off is a transient async drift and "
                       "is safely skipped.")
            .arg(formName, tableName)
            .arg(row)
            .arg(columns)
            .arg(values.size())
            .arg(rowPreview(values)));
    fprintf(stderr, "[ARRAY-DRIFT] skipped stale setArrayBuffer form=%s table=%s row=%d expected=%d received=%d\n",
            qPrintable(formName), qPrintable(tableName), row, columns, int(values.size()));
    fflush(stderr);
}

// Writes rows of `columns` values from the flat list, starting at model row 0; returns the
// number of rows written. With `grow` missing rows are appended first.
int fillRows(TableView *table, const QStringList &values, bool grow)
{
    TableModel *model = table->tableModel();
    const int columns = model ? model->columnCount() : 0;
    if (columns < 1)
        return 0;
    const int rows = int(values.size()) / columns;
    for (int r = 0; r < rows; ++r) {
        if (grow && r >= model->rowCount())
            model->insertRows(model->rowCount(), 1);
        for (int c = 0; c < columns; ++c)
            table->setText(values.at(r * columns + c), r, c);
    }
    return rows;
}

} // namespace

void ScreenHandler::setArrayBuffer(int row, QString tabName, QStringList fieldValues)
{
    TESK::trace("ScreenHandler", "setArrayBuffer", "int row, QString tabName, QStringList fieldValues");
    FglForm *form = m_window.p_fglform.data();
    if (!form)
        return;
    if (tabName.contains(QLatin1String(".*"))) {
        const QList<QObject *> fields = form->findFieldsByName(tabName);
        for (int i = 0; i < fields.size() && i < fieldValues.size(); ++i) {
            int column = -1;
            TableView *table = columnTable(fields.at(i), &column);
            if (!table)
                continue;
            column = recordColumn(table, column, i);
            table->setText(fieldValues.at(i), row, column);
        }
        return;
    }
    if (fieldValues.isEmpty())
        return;
    int column = -1;
    TableView *table = columnTable(form->findFieldByName(tabName), &column);
    if (!table || column < 0)
        return;
    for (const QString &value : std::as_const(fieldValues))
        table->setText(value, row, column);
}

void ScreenHandler::setArrayBuffer(int row, QStringList fieldValues)
{
    TESK::trace("ScreenHandler", "setArrayBuffer", "int row, QStringList fieldValues");
    if (TESK::isFatalDialogPending())
        return;
    Context *context = getCurrentContext();
    if (!context)
        return;
    for (TableView *table : contextTables(context)) {
        const int columns = modelColumns(table);
        if (columns == fieldValues.size()) {
            for (int j = 0; j < columns; ++j)
                table->setText(fieldValues.at(j), row, j);
            continue;
        }
        // A row meant for another form (the program went on before the form changed).
        reportDrift(m_window.p_fglform ? m_window.p_fglform->formName() : QStringLiteral("?"), table, row, columns, fieldValues);
        return;
    }
}

namespace {

constexpr qsizetype releasedBatchBytes = 64 * 1024;

// The rows of a batch bound for one table: the columns written, which values of a batch row go
// to them, and per written row its model row and its row in the batch. The texts are taken
// from the batch as each row is written: as a QStringList per row, a batch would cost several
// times its bytes for a moment.
struct TableRows
{
    enum Take { WholeRow, RecordValues, LastValue };

    TableView *table = nullptr;
    Take take = WholeRow;
    QList<int> columns;
    QList<int> valueIndexes; // RecordValues: the value of each column, in column order
    QList<int> rows;
    QList<int> batchRows;
};

TableRows &rowsFor(QList<TableRows> &all, TableView *table, TableRows::Take take)
{
    for (TableRows &entry : all) {
        if (entry.table == table)
            return entry;
    }
    all.append(TableRows{table, take, {}, {}, {}, {}});
    return all.last();
}

QStringList rowTexts(const ArrayRowBatch &batch, const TableRows &entry, int r)
{
    switch (entry.take) {
    case TableRows::WholeRow:
        return batch.values(r);
    case TableRows::RecordValues: {
        const int count = batch.valueCount(r);
        QStringList texts;
        for (int i : entry.valueIndexes) {
            if (i >= count)
                break;
            texts.append(batch.value(r, i));
        }
        return texts;
    }
    case TableRows::LastValue:
        break;
    }
    return QStringList{batch.value(r, batch.valueCount(r) - 1)};
}

} // namespace

void ScreenHandler::setArrayRows(ArrayRowBatch batch)
{
    // The batches come from the protocol thread's heap, which keeps a freed block for that
    // thread: what the previous large batch left is given back before the model grows again,
    // so that a large array's peak does not hold its batches beside the model.
    if (batch.textBytes() >= releasedBatchBytes)
        TESK::releaseFreeHeap();
    const QString tabName = batch.tableName();
    TESK::trace("ScreenHandler", "setArrayRows", "ArrayRowBatch batch");

    // The tables and columns are found once for the batch, then every table is filled at once.
    QList<TableRows> targets;
    FglForm *form = m_window.p_fglform.data();
    if (tabName.isEmpty()) {
        Context *context = TESK::isFatalDialogPending() ? nullptr : getCurrentContext();
        const QList<TableView *> tables = contextTables(context);
        QList<int> widths;
        for (TableView *table : tables) {
            TableRows &entry = rowsFor(targets, table, TableRows::WholeRow);
            widths.append(modelColumns(table));
            for (int c = 0; c < widths.last(); ++c)
                entry.columns.append(c);
        }
        const QString formName = form ? form->formName() : QStringLiteral("?");
        for (int r = 0; r < batch.rowCount(); ++r) {
            const int count = batch.valueCount(r);
            // Up to the first table the row does not fit: that one reports it, the rest wait.
            for (int t = 0; t < tables.size(); ++t) {
                if (widths.at(t) != count) {
                    reportDrift(formName, tables.at(t), batch.rowIndex(r), widths.at(t), batch.values(r));
                    break;
                }
                TableRows &entry = rowsFor(targets, tables.at(t), TableRows::WholeRow);
                entry.rows.append(batch.rowIndex(r));
                entry.batchRows.append(r);
            }
        }
    } else if (form && tabName.contains(QLatin1String(".*"))) {
        // Field i of the record takes value i of every row, under its own column.
        const QList<QObject *> fields = form->findFieldsByName(tabName);
        for (int i = 0; i < fields.size(); ++i) {
            int column = -1;
            TableView *table = columnTable(fields.at(i), &column);
            if (!table)
                continue;
            column = recordColumn(table, column, i);
            TableRows &entry = rowsFor(targets, table, TableRows::RecordValues);
            entry.columns.append(column);
            entry.valueIndexes.append(i);
        }
        for (TableRows &entry : targets) {
            for (int r = 0; r < batch.rowCount(); ++r) {
                entry.rows.append(batch.rowIndex(r));
                entry.batchRows.append(r);
            }
        }
    } else if (form) {
        // One column: the values go one after another into the cell, so the last one stays.
        int column = -1;
        TableView *table = columnTable(form->findFieldByName(tabName), &column);
        if (table && column >= 0) {
            TableRows &entry = rowsFor(targets, table, TableRows::LastValue);
            entry.columns = {column};
            for (int r = 0; r < batch.rowCount(); ++r) {
                if (batch.valueCount(r) == 0)
                    continue;
                entry.rows.append(batch.rowIndex(r));
                entry.batchRows.append(r);
            }
        }
    }
    for (const TableRows &entry : std::as_const(targets)) {
        if (!entry.rows.isEmpty()) {
            const auto textsOf = [&batch, &entry](qsizetype k) { return rowTexts(batch, entry, entry.batchRows.at(k)); };
            entry.table->setRowTexts(entry.rows, textsOf, entry.columns);
        }
    }

    if (!batch.hasColours() || !form)
        return;
    TableView *table = colourTable(tabName.isEmpty() ? nullptr : recordTable(tabName), getCurrentContext());
    TableModel *model = table ? table->tableModel() : nullptr;
    if (!model)
        return;
    model->beginBulkFill();
    for (int r = 0; r < batch.rowCount(); ++r) {
        const ArrayRowBatch::Colours *colours = batch.colours(r);
        if (!colours)
            continue;
        const int row = batch.rowIndex(r);
        for (int j = 0; j < colours->cellBackgrounds.size(); ++j)
            model->setCellColor(row, j, colours->cellBackgrounds.at(j), colours->cellForegrounds.value(j));
        model->setRowColor(row, colours->rowBackground, colours->rowForeground);
    }
    model->endBulkFill();
    table->viewport()->update();
}

void ScreenHandler::loadArrayValues(QStringList values)
{
    TESK::trace("ScreenHandler", "loadArrayValues", "QStringList qsl_arrayValues");
    FglForm *form = m_window.p_fglform.data();
    if (!form)
        return;
    TableView *table = nullptr;
    for (QObject *field : form->formFieldsSnapshot()) {
        auto *candidate = qobject_cast<TableView *>(field);
        if (!candidate)
            candidate = columnTable(field);
        if (candidate && candidate->isEnabled()) {
            table = candidate;
            break;
        }
    }
    TableModel *model = table ? table->tableModel() : nullptr;
    if (!model)
        return;
    if (model->rowCount() > table->maxArrSize())
        model->removeRows(0, model->rowCount());

    QHeaderView *header = table->horizontalHeader();
    const bool wasSorting = table->isSortingEnabled();
    const int sortColumn = header->sortIndicatorSection();
    const Qt::SortOrder sortOrder = header->sortIndicatorOrder();
    table->setSortingEnabled(false);

    model->beginBulkFill();
    const int written = fillRows(table, values, false);
    model->endBulkFill();

    const bool input = model->isInputEnabled();
    if (wasSorting && !input) {
        table->setSortingEnabled(true);
        if (form->isSortAllowed() && sortColumn >= 0 && sortColumn < model->columnCount())
            table->sortByColumn(sortColumn, sortOrder);
    }
    // Before the rows go: the position reset re-applies the dialog's options, ARRCOUNT among
    // them, which would bring the removed rows back.
    if (!input)
        table->resetDisplayArrayPosition();
    if (model->rowCount() > written)
        model->removeRows(written, model->rowCount() - written);
}

void ScreenHandler::loadArrayValues(QStringList qsl_tabNames, QStringList qsl_arrayValues)
{
    TESK::trace("ScreenHandler", "loadArrayValues", "QStringList qsl_tabNames, QStringList qsl_arrayValues");
    FglForm *form = m_window.p_fglform.data();
    if (!form)
        return;
    QList<TableView *> tables;
    for (QObject *field : form->formFieldsSnapshot()) {
        auto *table = qobject_cast<TableView *>(field);
        if (!table)
            table = columnTable(field);
        if (table && !tables.contains(table))
            tables << table;
    }
    for (const QString &name : std::as_const(qsl_tabNames)) {
        if (!name.contains(QLatin1Char('*')))
            continue;
        const QString tableName = name.section(QLatin1Char('.'), 0, 0);
        for (TableView *table : std::as_const(tables)) {
            TableModel *model = table->tableModel();
            if (table->tableName() != tableName || !model)
                continue;
            model->removeRows(0, model->rowCount());
            model->beginBulkFill();
            fillRows(table, qsl_arrayValues, true);
            model->endBulkFill();
            if (!model->isInputEnabled())
                table->resetDisplayArrayPosition();
            table->viewport()->update();
            return;
        }
    }
}

void ScreenHandler::clearDisplayArrayRows(QStringList fieldNames)
{
    FglForm *form = m_window.p_fglform.data();
    if (!form || fieldNames.isEmpty())
        return;
    for (const QString &fieldName : std::as_const(fieldNames)) {
        const int open = fieldName.indexOf(QLatin1Char('['));
        int line = 1;
        if (open >= 0) {
            const int close = fieldName.indexOf(QLatin1Char(']'), open);
            line = fieldName.mid(open + 1, close < 0 ? -1 : close - open - 1).trimmed().toInt();
        }
        if (line < 1)
            continue;
        const QString recordName = open >= 0 ? fieldName.left(open) : fieldName;
        for (QObject *field : form->findFieldsByName(recordName)) {
            int column = -1;
            TableView *table = columnTable(field, &column);
            const TableModel *model = table ? table->tableModel() : nullptr;
            if (table && table->isVisible() && model && model->rowCount() > 0)
                table->setText(QString(), line - 1, column);
        }
    }
}

void ScreenHandler::clearArrayRowsFrom(QString tabName, int row)
{
    TESK::trace("ScreenHandler", "clearArrayRowsFrom", "QString tabName, int row");
    if (tabName.isEmpty())
        return;
    if (TableView *table = recordTable(tabName))
        table->clearRowsFrom(row);
}

void ScreenHandler::setArrayColors(int row, QString tabName, QStringList cellBackgrounds,
                                   QStringList cellForegrounds, QString rowBackground,
                                   QString rowForeground)
{
    TESK::trace("ScreenHandler", "setArrayColors", "int row, QString tabName, QStringList, QStringList, QString, QString");
    if (!m_window.p_fglform)
        return;
    TableView *table = colourTable(tabName.isEmpty() ? nullptr : recordTable(tabName), getCurrentContext());
    TableModel *model = table ? table->tableModel() : nullptr;
    if (!model)
        return;
    for (int j = 0; j < cellBackgrounds.size(); ++j)
        model->setCellColor(row, j, cellBackgrounds.at(j), cellForegrounds.value(j));
    model->setRowColor(row, rowBackground, rowForeground);
    table->viewport()->update();
}

void ScreenHandler::clearArrayColors(QString tabName)
{
    TESK::trace("ScreenHandler", "clearArrayColors", "QString tabName");
    if (!m_window.p_fglform)
        return;
    TableView *table = colourTable(tabName.isEmpty() ? nullptr : recordTable(tabName), getCurrentContext());
    TableModel *model = table ? table->tableModel() : nullptr;
    if (!model)
        return;
    model->clearColors();
    table->viewport()->update();
}

void ScreenHandler::setArrLine(int line)
{
    TESK::trace("ScreenHandler", "setArrLine", "int line");
    setTableLine(QStringLiteral("ARRLINE"), &TableView::setArrLine, line);
}

void ScreenHandler::setScrLine(int line)
{
    TESK::trace("ScreenHandler", "setScrLine", "int line");
    setTableLine(QStringLiteral("SCRLINE"), &TableView::setScrLine, line);
}

void ScreenHandler::setTableLine(const QString &option, void (TableView::*setLine)(int), int line)
{
    Context *context = getCurrentContext();
    if (!m_window.p_fglform || !context)
        return;
    const QList<TableView *> tables = contextTables(context);
    for (TableView *table : tables)
        (table->*setLine)(line - 1);
    if (!tables.isEmpty())
        context->setOption(option, line);
}

void ScreenHandler::setArrayFocus(QWidget *table, QString fieldName)
{
    Q_UNUSED(fieldName)
    Q_UNUSED(table);
}
