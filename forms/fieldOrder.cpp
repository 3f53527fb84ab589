#include "fieldOrder.h"

#include <QObject>
#include <QVariant>

#include <algorithm>
#include <utility>

QList<QObject *> orderedByFieldId(const QList<QObject *> &objects)
{
    // One stable sort: a form with duplicate or missing ids used to be shuffled by repeated
    // move passes, up to 10 n² of them, which froze the client on large forms.
    QList<std::pair<int, QObject *>> keyed;
    keyed.reserve(objects.size());
    for (QObject *object : objects) {
        const int id = object ? object->property("fieldId").toInt() : -1;
        if (id >= 0)
            keyed.append({id, object});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<QObject *> ordered;
    ordered.reserve(keyed.size());
    for (const auto &entry : std::as_const(keyed))
        ordered.append(entry.second);
    return ordered;
}
