#pragma once

#include <QString>

class QWidget;

// The looks of single field widgets (server colours, the button of date and button fields) as
// rules of the form's sheet, chosen by a dynamic property set on the field: a sheet of its own
// on each such field cost every one of them a parse and a second styling. A field whose form
// sheet does not carry the rules (a prompt's line, a form without the theme) keeps a sheet of
// its own with the same look. GUI thread only.
namespace FieldLooks {

// The rules for the theme in force; appended to every form sheet.
const QString &rules();
// Whether the widget's form sheet ends with the rules of the theme in force.
bool carriedFor(const QWidget *widget);

// The property that chooses a line or multi-line field's colour rule: the colour name, with
// " reverse" for a reverse field; and whether the rules have one for that value.
inline constexpr char colourProperty[] = "fglColor";
bool hasColourRule(const QString &value);
// The property that chooses a label's colour rule: the colour's "#rrggbb" name.
inline constexpr char labelColourProperty[] = "fglLabelColor";
bool hasLabelColourRule(const QString &name);
// The property of a date or button field: "date" or "button" where the button shows the themed
// icon, "date-png" for a date field without it; the rules pad each kind by the room of its
// button.
inline constexpr char buttonProperty[] = "fglButton";
bool hasButtonRule(const QString &kind);
int buttonPadding(const QString &kind);

} // namespace FieldLooks
