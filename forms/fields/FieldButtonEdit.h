#pragma once

#include "LineEdit.h"

class QPushButton;

// A line field with a button at its right edge, its icon themed and lit while the field has
// the focus.
class FieldButtonEdit : public LineEdit
{
    Q_OBJECT

public:
    QString iconName;

    // The button, null when the field has none.
    QObject *getButtonObj();
    void updateIconColor(bool focused);
    // The pixels the button takes from the text at the right edge; 0 without a button.
    int buttonRoom() const { return m_buttonRoom; }

protected:
    explicit FieldButtonEdit(QWidget *parent);

    // Puts the button of iconName in; its look is the rule of kind ("date", "button") in the
    // form's sheet; where no themed icon exists or the form's sheet has no such rule,
    // fallbackSheet styles it, its %1 taking the room the text leaves to the button.
    void addButton(const QSize &size, const QString &kind, const QString &fallbackSheet);
    QPushButton *button() const { return m_button; }

    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QPushButton *m_button = nullptr;
    int m_buttonRoom = 0;
};
