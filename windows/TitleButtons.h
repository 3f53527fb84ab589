#pragma once

#include <QColor>
#include <QIcon>

// The glyphs a frameless window draws on its own minimize, maximize and close buttons.
enum TitleGlyph { Minimize = 0, Maximize = 1, Restore = 2, Close = 3 };

// The desktop is KDE (XDG_CURRENT_DESKTOP contains "KDE" in any case): round Breeze-style
// buttons with chevrons. Decided on the first call, for the life of the process.
bool breezeTitleButtons();
// The glyph in the theme's text colour in a logical 10 x 10 square, sharp at the application's
// device pixel ratio.
QIcon titleButtonIcon(TitleGlyph glyph);
// The style sheet of a title row with Breeze-style buttons. The other buttons draw themselves
// (TitleButton), and their sheet is the look of the tab bar's scroll buttons, in their manner.
QString titleRowStyleSheet();
// The shade under the mouse of a title button that draws itself (the close button's red), as
// the scroll buttons' sheet has it.
QColor titleButtonHover(bool close);
