/*
 * A FormField whose setText ignores both the text and the row.
 */
#include "TableColumn.h"

TableColumn::TableColumn(QObject *parent)
    : FormField(parent)
{
}

void TableColumn::setText(QString text, int row)
{
    Q_UNUSED(text);
    Q_UNUSED(row);
}
