#pragma once

#include <QString>

class QWidget;

// The looks of the buttons of date and button fields as rules of the form's sheet, chosen by a
// dynamic property set on the field before it is first styled: a sheet of its own on each such
// field cost every one of them a parse and a second styling. A field whose form sheet does not
// carry the rules (a form without the theme) or whose picture is its own keeps a sheet of its
// own with the same look. GUI thread only.
namespace FieldLooks {

// The rules, appended to every form sheet. Each rule costs every form its parse and every
// line field a match, so only looks that are always the same are here.
const QString &rules();
// Whether the widget's form sheet ends with the rules.
bool carriedFor(const QWidget *widget);

// The property of a date or button field whose button shows its themed icon: "date" or
// "button"; a picture of the field's own (no themed icon) keeps its own sheet.
inline constexpr char buttonProperty[] = "fglButton";
bool hasButtonRule(const QString &look);
// The room the rules leave to the button of a kind ("date", "button").
int buttonPadding(const QString &kind);

} // namespace FieldLooks
