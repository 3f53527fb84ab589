#pragma once

#include "FormField.h"

// The descriptor of a screen-array column.
class TableColumn : public FormField
{
    Q_OBJECT

public:
    explicit TableColumn(QObject *parent = nullptr);

    void setText(QString text, int row);
};
