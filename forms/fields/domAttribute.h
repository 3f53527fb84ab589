#pragma once

#include <QDomElement>
#include <QString>

// An attribute of a form element, empty when absent. Most names a field factory asks for are
// absent, and the attribute node answers that sooner than QDomElement::attribute does.
QString domAttribute(const QDomElement &element, const QString &name);
// A number of the form XML: decimal, 0 when absent, malformed or out of the int range.
int domNumber(const QDomElement &element, const QString &name);
// On only for a number other than 0: "true" and "yes" are off.
bool domFlag(const QDomElement &element, const QString &name);
