#pragma once

#include "FieldButtonEdit.h"

// A date field whose calendar button opens a popup calendar under the field.
class DateEdit : public FieldButtonEdit
{
    Q_OBJECT

public:
    explicit DateEdit(QWidget *parent = nullptr);

    // DBDATE of the 4GL environment, or the 4GL default when the server sent none.
    static QString effectiveDbDate();
    // The date the text names under DBDATE; two-digit years read as 20yy, as everywhere.
    static QDate dateOfText(const QString &text);

public slots:
    void buttonClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
};
