#pragma once

#include <QString>
#include <QStringView>

// Variables in template text: '@', an upper-case letter, then at least one more upper-case
// letter, digit or '_'. Scans take them from the last to the first, as a greedy match of
// "^(.*)(@[A-Z][A-Z0-9_]+)(.*)$" finds them.
namespace TemplateVariables {

// Start of the last variable in `text` (at its '@') and its length with the '@'; -1 when
// there is none.
qsizetype lastVariable(QStringView text, qsizetype *length);

// Removes the variables of one line from the last to the first and returns their names
// without '@', in that order.
QStringList takeVariables(QString line);

} // namespace TemplateVariables
