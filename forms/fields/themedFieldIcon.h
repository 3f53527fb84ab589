#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

// The SVG picture recoloured and scaled for a field button; rendered once per path, colour
// and size until the theme changes.
QPixmap themedFieldIcon(const QString &svgPath, const QString &colour, const QSize &size);

class QLineEdit;
class QPushButton;

// The button of a ButtonEdit or DateEdit: a child of the field that never takes the focus.
QPushButton *createFieldButton(QLineEdit *field, const QSize &size);

// Path of the field icon's SVG resource, empty when there is none.
QString fieldIconSvgPath(const QString &iconName);

// Puts the icon's SVG in its gold on a new button; false when there is no SVG icon.
bool drawFieldButtonIcon(QPushButton *button, const QString &iconName, const QSize &size);

// Draws the SVG icon on the button in its gold, or in the focus colour of the theme; a
// button without an SVG icon keeps its look.
void updateFieldButtonIcon(QPushButton *button, const QString &iconName, bool focused);
