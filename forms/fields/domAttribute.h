#pragma once

#include <QDomElement>
#include <QString>

// An attribute of a form element, empty when absent. Most names a field factory asks for are
// absent, and the attribute node answers that sooner than QDomElement::attribute does.
QString domAttribute(const QDomElement &element, const QString &name);
