/*
 * Gives a line field its button, the button's look and the room its text must leave free. A
 * derived constructor sets iconName and then calls addButton, which chooses between the form's
 * sheet, a short sheet of its own and the caller's fallback; later focus changes only update the
 * icon.
 */
#include "FieldButtonEdit.h"

#include "FieldLooks.h"
#include "Trace.h"
#include "themedFieldIcon.h"

#include <QFocusEvent>
#include <QPushButton>
#include <QStyle>

FieldButtonEdit::FieldButtonEdit(QWidget *parent)
    : LineEdit(parent)
{
    setEnabled(false);
}

void FieldButtonEdit::addButton(const QSize &size, const QString &kind, const QString &fallbackSheet)
{
    m_button = createFieldButton(this, size);
    // With a frame of 2 and a button 24 wide, the text leaves 2 + 24 - 1 = 25 pixels free.
    const int padding = style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + size.width() - 1;
    m_buttonRoom = padding;
    const bool themed = drawFieldButtonIcon(m_button, iconName, size);
    // The form's sheet has the look of the kind, chosen before the field is first styled.
    if (themed && FieldLooks::hasButtonRule(kind) && FieldLooks::buttonPadding(kind) == padding
        && FieldLooks::carriedFor(this)) {
        setProperty(FieldLooks::buttonProperty, kind);
        return;
    }
    if (themed) {
        // Called from a derived constructor, metaObject already names that class, such as
        // DateEdit, so the selector matches it.
        setStyleSheet(QLatin1String(metaObject()->className())
                      + QStringLiteral(" QPushButton { outline: none; border: none; padding: 0px; }"
                                       "QLineEdit { padding-right: %1px; }")
                            .arg(padding));
    } else {
        setStyleSheet(QString(fallbackSheet).arg(padding));
    }
}

QObject *FieldButtonEdit::getButtonObj()
{
    TESK::trace(metaObject()->className(), "getButtonObj", "");
    return m_button;
}

void FieldButtonEdit::updateIconColor(bool focused)
{
    updateFieldButtonIcon(m_button, iconName, focused);
}

void FieldButtonEdit::focusInEvent(QFocusEvent *event)
{
    LineEdit::focusInEvent(event);
    updateIconColor(true);
}

void FieldButtonEdit::focusOutEvent(QFocusEvent *event)
{
    LineEdit::focusOutEvent(event);
    // A popup such as a context menu takes the focus only for a while, so the icon stays lit.
    if (event->reason() != Qt::PopupFocusReason)
        updateIconColor(false);
}
