#pragma once

#include <QList>

class QObject;

// The form's field list in field-id order (the dynamic property "fieldId", 0 when absent).
// Equal ids keep their document order; objects with a negative id are left out.
QList<QObject *> orderedByFieldId(const QList<QObject *> &objects);
