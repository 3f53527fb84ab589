#pragma once

#include <QList>
#include <QString>

class QButtonGroup;
class QPushButton;

// What the menus, the pulldown and the action panel share about their option buttons.
namespace MenuButtons {

// The push buttons of a group, in the order they were added.
QList<QPushButton *> pushButtons(const QButtonGroup *group);

// An option text as a picture or type key: lower case, German umlauts spelled out, "..." gone.
QString textKey(const QString &text);

} // namespace MenuButtons
