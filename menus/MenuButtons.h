#pragma once

#include "ButtonStyle.h"

#include <QColor>
#include <QList>
#include <QString>

class QButtonGroup;
class QPushButton;
class QWidget;

// What the menus, the pulldown and the action panel share about their option buttons.
namespace MenuButtons {

// The push buttons of a group, in the order they were added.
QList<QPushButton *> pushButtons(const QButtonGroup *group);

// The action names that leave the dialog or the menu: "cancel", "ende" and "abbruch", compared
// as given (callers trim and lower-case where their rule says so). The one rule for the action
// panel's order, the main menu's close guard and the context menu's dialog entries.
bool isLeavingActionName(const QString &name);

// An option text as a picture or type key: lower case, German umlauts spelled out, "..." gone.
QString textKey(const QString &text);

// Whether a picture file exists. A built-in one (a ":" path) is looked up once: the program's
// own pictures do not change while it runs, and every window asks for the same few. Files
// outside the program are asked every time. GUI thread only.
bool pictureExists(const QString &path);

// Gives an option button its icon (from svgPath when it is not empty), icon size and style sheet,
// and makes them again in the new colours after each theme change, unless other code replaced
// the icon or the style sheet meanwhile. A button that never takes focus gets the sheet without
// its focus rules: they could never apply, and each button parses its own sheet.
void styleOptionButton(QPushButton *button, ButtonStyle::Type type, const QString &svgPath,
                       const QColor &moduleColor, int minWidth, bool takesFocus = true);

// A push button in a parent under a style sheet, with its rules worked out once, at its polish.
// Made in such a parent, a button asks its style for a metric in its constructor, and the sheet
// matches the button's rules for that, only to drop them at the polish; made loose, the style
// change of its move asks again. Made loose and moved in without that change, it asks nothing
// before its polish. Call it before anything else is set on the button.
QPushButton *newButtonIn(const QString &text, QWidget *parent);

// The rules of a sheet whose selectors name no focus state.
QString withoutFocusRules(const QString &sheet);

} // namespace MenuButtons
