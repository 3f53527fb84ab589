// Creators of the edit field kinds as far as the factory needs them: identity, tool tip and
// the hidden flag. Their own rules (lengths, validators, buttons, icons) are built with the
// edit fields themselves.
#include "WidgetHelper.h"

#include "ButtonEdit.h"
#include "DateEdit.h"
#include "Edit.h"
#include "MainFrame.h"
#include "TextEdit.h"

namespace {

template <typename Field>
Field *createEditField(const char *function, const QDomElement &formField, QWidget *parent)
{
    MainFrame::teskdebug("WidgetHelper", function, "const QDomElement& formField, QWidget *parent");
    const QDomElement display = formField.firstChild().toElement();
    auto *field = new Field(parent);
    field->name = formField.attribute(QStringLiteral("name"));
    field->colName = formField.attribute(QStringLiteral("colName"));
    field->setAccessibleName(field->name);
    field->setObjectName(field->colName);
    const QString comments = display.attribute(QStringLiteral("comments"));
    if (!comments.isEmpty())
        field->setToolTip(comments);
    if (formField.attribute(QStringLiteral("hidden")).toInt() != 0)
        field->setVisible(false);
    return field;
}

} // namespace

Edit *WidgetHelper::createEdit(const QDomElement &formField, QWidget *parent)
{
    return createEditField<Edit>("createEdit", formField, parent);
}

ButtonEdit *WidgetHelper::createButtonEdit(const QDomElement &formField, QWidget *parent)
{
    return createEditField<ButtonEdit>("createButtonEdit", formField, parent);
}

DateEdit *WidgetHelper::createDateEdit(const QDomElement &formField, QWidget *parent)
{
    return createEditField<DateEdit>("createDateEdit", formField, parent);
}

TextEdit *WidgetHelper::createTextEdit(const QDomElement &formField, QWidget *parent)
{
    return createEditField<TextEdit>("createTextEdit", formField, parent);
}
