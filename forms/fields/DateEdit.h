#pragma once

#include "LineEdit.h"

class QPushButton;

// A date field whose calendar button opens a popup calendar under the field.
class DateEdit : public LineEdit
{
    Q_OBJECT

public:
    explicit DateEdit(QWidget *parent = nullptr);

    QString iconName = QStringLiteral("kalender");

    QObject *getButtonObj();
    void updateIconColor(bool focused);
    // The pixels the button takes from the text at the right edge; 0 without a button.
    int buttonRoom() const { return m_buttonRoom; }
    // DBDATE of the 4GL environment, or the 4GL default when the server sent none.
    static QString effectiveDbDate();
    // The date the text names under DBDATE; two-digit years read as 20yy, as everywhere.
    static QDate dateOfText(const QString &text);

public slots:
    void buttonClicked();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPushButton *m_button = nullptr;
    int m_buttonRoom = 0;
};
