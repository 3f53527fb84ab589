/*
 * Changes letter case one code point at a time, so a character whose other case has a different
 * length stays as it is without holding back the rest.
 */
#include "CaseShift.h"

namespace {

QString shifted(const QString &text, bool upper)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        // One code point at a time, a surrogate pair included.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        const QString one = text.mid(i, length);
        const QString changed = upper ? one.toUpper() : one.toLower();
        // "Maß" becomes "MAß": the upper case of ß has size 2 against 1, so the original is added.
        result += changed.size() == one.size() ? changed : one;
        i += length;
    }
    return result;
}

} // namespace

namespace CaseShift {

QString upper(const QString &text)
{
    return shifted(text, true);
}

QString lower(const QString &text)
{
    return shifted(text, false);
}

} // namespace CaseShift
