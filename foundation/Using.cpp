#include "Using.h"

#include "FglDates.h"

#include <QDate>
#include <QStringView>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <utility>

namespace Fgl {

namespace {

constexpr qsizetype integerField = 31;  // right-aligned integer digits, sign included
constexpr qsizetype fractionField = 32; // fraction digits, zero-padded
constexpr qsizetype maxFractionMask = 64;
constexpr qsizetype maxFractionDigits = 63;
constexpr qsizetype maxPointPosition = 30;

bool isPlaceholder(QChar c)
{
    switch (c.unicode()) {
    case '*': case '&': case '#': case '<': case '-': case '+': case '(': case ')': case '$':
        return true;
    default:
        return false;
    }
}

// What a placeholder shows left of the number.
QChar leadingChar(QChar placeholder, bool negative)
{
    switch (placeholder.unicode()) {
    case '&': return QLatin1Char('0');
    case '*': return QLatin1Char('*');
    case '<': return QLatin1Char('<');
    case '-': return negative ? QLatin1Char('-') : QLatin1Char(' ');
    case '+': return negative ? QLatin1Char('-') : QLatin1Char('+');
    case '(': return negative ? QLatin1Char('(') : QLatin1Char(' ');
    case '$': return QLatin1Char('$');
    default: return QLatin1Char(' ');
    }
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// A plain decimal number, optionally signed, with an optional exponent. Stricter than
// QString::toDouble on purpose: "inf" and "nan" are no amounts, and an exponent too large
// for a double must still reach the overflow rule.
bool isNumberText(QStringView s)
{
    s = s.trimmed();
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        ++i;
    qsizetype digits = 0;
    while (i < n && isAsciiDigit(s[i]))
        ++i, ++digits;
    if (i < n && s[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && isAsciiDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
            ++i;
        qsizetype expDigits = 0;
        while (i < n && isAsciiDigit(s[i]))
            ++i, ++expDigits;
        if (expDigits == 0)
            return false;
    }
    return i == n;
}

QString withoutCommas(QString text)
{
    text.remove(QLatin1Char(','));
    return text;
}

// The text without its commas: a view of the text itself when it has none, else of `buffer`
// on the stack. The checks below run for every formatted value.
using Chars = QVarLengthArray<QChar, 64>;
QStringView commaFree(QStringView text, Chars &buffer)
{
    if (!text.contains(QLatin1Char(',')))
        return text;
    for (QChar c : text) {
        if (c != QLatin1Char(','))
            buffer.append(c);
    }
    return QStringView(buffer.constData(), buffer.size());
}

// Rewrites a value in exponent form with its decimal point moved, the point written as
// ","; false when the result would not fit the engine's fields.
bool expandExponent(const QString &value, QString *rewritten)
{
    const qsizetype e = value.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    bool ok = false;
    const qint64 exponent = value.mid(e + 1).toInt(&ok, 10);
    if (!ok)
        return false;

    QString mantissa = value.left(e).trimmed();
    QString sign;
    if (mantissa.startsWith(QLatin1Char('-')) || mantissa.startsWith(QLatin1Char('+'))) {
        sign = mantissa.left(1);
        mantissa.remove(0, 1);
    }
    QString digits;
    qsizetype point;
    if (mantissa.contains(QLatin1Char('.'))) {
        mantissa.remove(QLatin1Char(','));
        point = mantissa.indexOf(QLatin1Char('.'));
        digits = mantissa.remove(point, 1);
    } else if (mantissa.contains(QLatin1Char(','))) {
        const qsizetype comma = mantissa.lastIndexOf(QLatin1Char(','));
        const QString left = withoutCommas(mantissa.left(comma));
        digits = left + withoutCommas(mantissa.mid(comma + 1));
        point = left.size();
    } else {
        digits = mantissa;
        point = digits.size();
    }

    const qint64 newPoint = point + exponent;
    if (newPoint > maxPointPosition)
        return false;
    const qint64 after = std::max<qint64>(digits.size() - newPoint, 0);
    if (after > maxFractionDigits)
        return false;
    if (newPoint > digits.size())
        digits.append(QString(newPoint - digits.size(), QLatin1Char('0')));
    qsizetype at = newPoint;
    if (newPoint <= 0) {
        digits.prepend(QString(1 - newPoint, QLatin1Char('0')));
        at = 1;
    }
    *rewritten = sign + digits.left(at) + QLatin1Char(',') + digits.mid(at);
    return true;
}

bool isNegativeNumber(const QString &value)
{
    Chars buffer;
    const QStringView v = commaFree(value, buffer).trimmed();
    if (!isNumberText(v) || !v.startsWith(QLatin1Char('-')))
        return false;
    for (QChar c : v) {
        if (c == QLatin1Char('e') || c == QLatin1Char('E'))
            break;
        if (c.unicode() >= '1' && c.unicode() <= '9')
            return true;
    }
    return false;
}

// What the engines read of the 4GL environment; read again only after the environment
// changed, not for every value. One copy per thread: protocol threads format too.
struct NumberSettings
{
    quint64 changes = ~quint64(0);
    QChar dbMoneyDecimal;  // null when DBMONEY names none
    bool commaDecimal = false;
    QString dbDatePattern; // DBDATE as a QDate pattern
};

const NumberSettings &numberSettings()
{
    thread_local NumberSettings settings;
    // The counter first: a change while reading makes the next call read again.
    const quint64 changes = env.changes();
    if (settings.changes != changes) {
        settings.dbMoneyDecimal = dbMoneyDecimalSeparator(env.value(QStringLiteral("DBMONEY")));
        settings.commaDecimal = (settings.dbMoneyDecimal.isNull() || settings.dbMoneyDecimal == QLatin1Char(','))
            && env.value(QStringLiteral("A4GL_NUMERIC")).trimmed() == QLatin1String(",");
        settings.dbDatePattern = dbDateToFormat(env.value(QStringLiteral("DBDATE")));
        settings.changes = changes;
    }
    return settings;
}

// A number mask taken apart once: a column formats all its values with the same mask.
struct MaskShape
{
    bool parentheses = false; // both "(" and ")" somewhere
    bool closed = false;      // a ")" after the first "("
    QString inner;            // between them: the mask of the digits
    QString prefix;           // up to and with the "("
    QString suffix;           // from the ")" on
    qsizetype dot = -1;
    qsizetype fracFrom = 0;   // the fraction mask, trimmed, within the mask
    qsizetype fracSize = 0;
    qsizetype capacity = 0;   // placeholders left of the point
    bool sign = false;
    bool dollar = false;
};

MaskShape shapeOf(const QString &mask)
{
    MaskShape shape;
    shape.parentheses = mask.contains(QLatin1Char('(')) && mask.contains(QLatin1Char(')'));
    if (shape.parentheses) {
        const qsizetype open = mask.indexOf(QLatin1Char('('));
        const qsizetype close = mask.indexOf(QLatin1Char(')'), open + 1);
        shape.closed = close >= 0;
        if (shape.closed) {
            shape.inner = mask.mid(open + 1, close - open - 1);
            if (mask.count(QLatin1Char('(')) > 1 && mask.count(QLatin1Char(')')) == 1)
                shape.inner.replace(QLatin1Char('('), QLatin1Char('#'));
            shape.prefix = mask.left(open + 1);
            shape.suffix = mask.mid(close);
        }
        return shape;
    }
    shape.dot = mask.indexOf(QLatin1Char('.'));
    const QStringView intMask = shape.dot < 0 ? QStringView(mask) : QStringView(mask).left(shape.dot);
    if (shape.dot >= 0) {
        const QStringView after = QStringView(mask).mid(shape.dot + 1);
        const QStringView fracMask = after.trimmed();
        shape.fracFrom = shape.dot + 1 + (fracMask.isEmpty() ? 0 : fracMask.data() - after.data());
        shape.fracSize = fracMask.size();
    }
    shape.capacity = std::count_if(intMask.cbegin(), intMask.cend(), isPlaceholder);
    for (QChar c : mask) {
        const char16_t u = c.unicode();
        shape.sign = shape.sign || u == '(' || u == ')' || u == '+' || u == '-';
        shape.dollar = shape.dollar || u == '$';
    }
    return shape;
}

// Masks taken apart, per thread, in a fixed open-addressed table: masks are a few characters, for
// which Qt's string hash and compare cost more than the parse they save. Entries never move; the
// table is emptied when full.
constexpr qsizetype maxCachedMasks = 64;
constexpr size_t maskSlots = 2 * maxCachedMasks; // half empty: probes stay short

struct CachedMask
{
    QString mask;
    MaskShape shape;
    bool used = false;
};

struct MaskCache
{
    std::array<CachedMask, maskSlots> entries;
    qsizetype count = 0;
    const CachedMask *last = nullptr;
};

// From the length and a few characters: masks that share them still land apart by probing.
size_t maskSlot(QStringView mask)
{
    size_t hash = size_t(mask.size());
    if (!mask.isEmpty()) {
        const qsizetype n = mask.size();
        for (const qsizetype at : {qsizetype(0), n / 3, (2 * n) / 3, n - 1})
            hash = hash * 31 + mask[at].unicode();
    }
    return (hash ^ (hash >> 7)) % maskSlots;
}

bool sameText(QStringView a, QStringView b)
{
    return a.size() == b.size() && std::equal(a.cbegin(), a.cend(), b.cbegin());
}

// Valid until the next call on this thread.
const MaskShape &maskShape(const QString &mask)
{
    thread_local MaskCache cache;
    // A column formats every value with one QString: the data the cache holds a reference to
    // cannot have changed.
    if (cache.last && mask.isSharedWith(cache.last->mask) && mask.constData() == cache.last->mask.constData()
        && mask.size() == cache.last->mask.size())
        return cache.last->shape;
    size_t slot = maskSlot(mask);
    for (; cache.entries[slot].used; slot = (slot + 1) % maskSlots) {
        if (sameText(cache.entries[slot].mask, mask)) {
            cache.last = &cache.entries[slot];
            return cache.last->shape;
        }
    }
    if (cache.count >= maxCachedMasks) {
        std::fill(cache.entries.begin(), cache.entries.end(), CachedMask());
        cache.count = 0;
        slot = maskSlot(mask);
    }
    cache.entries[slot] = CachedMask{mask, shapeOf(mask), true};
    ++cache.count;
    cache.last = &cache.entries[slot];
    return cache.last->shape;
}

QString formatNumber(const QString &mask, const QString &value, bool negative);

QString usingWithParentheses(const MaskShape &shape, const QString &value, bool negative)
{
    if (!shape.closed)
        return QString();
    Chars buffer;
    if (!isNumberText(commaFree(value, buffer)))
        return value;

    // The digits' own mask may push this shape out of the cache.
    const QString inner = shape.inner;
    const QString prefix = shape.prefix;
    const QString suffix = shape.suffix;
    const QString digits = formatNumber(inner, value, false);
    QString result;
    result.reserve(prefix.size() + digits.size() + suffix.size());
    result.append(prefix).append(digits).append(suffix);
    if (negative)
        return result;
    if (result.contains(QLatin1Char('(')) && result.contains(QLatin1Char(')'))) {
        result.replace(QLatin1Char('('), QLatin1Char(' '));
        result.replace(QLatin1Char(')'), QLatin1Char(' '));
    }
    return result;
}

qsizetype lastIndexIn(const Chars &text, QChar c)
{
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (text[i] == c)
            return i;
    }
    return -1;
}

// Where a number text has its last point and comma, and whether it has an exponent: one pass
// over a few characters instead of a search for each.
struct Separators
{
    qsizetype lastPoint = -1;
    qsizetype lastComma = -1;
    bool exponent = false;
};

Separators separatorsOf(QStringView v)
{
    Separators found;
    for (qsizetype i = 0; i < v.size(); ++i) {
        switch (v[i].unicode()) {
        case '.': found.lastPoint = i; break;
        case ',': found.lastComma = i; break;
        case 'e': case 'E': found.exponent = true; break;
        default: break;
        }
    }
    return found;
}

// The number engine on references: the values pass through several steps for every cell. The
// text is built on the stack and becomes a QString once, trimmed.
QString formatNumber(const QString &mask, const QString &value, bool negative)
{
    const MaskShape &shape = maskShape(mask);
    if (shape.parentheses)
        return usingWithParentheses(shape, value, negative);

    const auto overflow = [&mask] { return QString(mask.size(), QLatin1Char('*')); };
    QStringView v = QStringView(value).trimmed();
    Chars buffer;
    if (!isNumberText(commaFree(v, buffer)))
        return value;

    const qsizetype dot = shape.dot;
    const QStringView intMask = dot < 0 ? QStringView(mask) : QStringView(mask).left(dot);
    const QStringView fracMask = dot < 0 ? QStringView() : QStringView(mask).mid(shape.fracFrom, shape.fracSize);

    QString expanded;
    Separators found = separatorsOf(v);
    if (found.exponent) {
        if (!expandExponent(v.toString(), &expanded))
            return overflow();
        v = expanded;
        found = separatorsOf(v);
    }

    const NumberSettings &settings = numberSettings();
    const QChar dbMoneyDecimal = settings.dbMoneyDecimal;
    const bool commaDecimal = settings.commaDecimal;
    const qsizetype separator = commaDecimal ? found.lastComma : std::max(found.lastPoint, found.lastComma);

    Chars intDigits;
    Chars fracDigits;
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == QLatin1Char(',') || i == separator)
            continue;
        (separator >= 0 && i > separator ? fracDigits : intDigits).append(v[i]);
    }

    if (fracMask.size() > maxFractionMask || fracDigits.size() > maxFractionDigits)
        return overflow();
    if (intDigits.size() >= integerField)
        return overflow(); // would not fit the integer field; never show a cut number

    const qsizetype need = intDigits.size() + (shape.sign ? 1 : 0) + (shape.dollar ? 1 : 0);
    if (shape.capacity < need)
        return overflow();

    // Integer part, right to left; a marker is a leading-area comma resolved below.
    Chars text(intMask.size(), QLatin1Char(' '));
    QVarLengthArray<bool, 64> marker(intMask.size(), false);
    qsizetype next = intDigits.size() - 1;
    bool usedUp = false;
    for (qsizetype i = intMask.size() - 1; i >= 0; --i) {
        const QChar m = intMask[i];
        if (!usedUp && next < 0)
            usedUp = true;
        if (isPlaceholder(m)) {
            text[i] = usedUp ? leadingChar(m, negative) : intDigits[next--];
        } else if (m == QLatin1Char(',')) {
            if (usedUp) {
                if (i + 1 < mask.size() && mask[i + 1] == QLatin1Char('<'))
                    text[i] = QLatin1Char('<');
                else
                    marker[i] = true;
            } else if (intDigits[next] == QLatin1Char('-')) {
                text[i] = QLatin1Char('-');
                --next;
            } else {
                text[i] = m;
            }
        } else {
            text[i] = m;
        }
    }

    if (dot >= 0) {
        // Every character of text has its marker; the point's was missing, so the loops below
        // read one past the end of the markers.
        text.append(QLatin1Char('.'));
        marker.append(false);
        qsizetype f = 0;
        for (QChar m : fracMask) {
            if (isPlaceholder(m)) {
                text.append(f < fracDigits.size() && f < fractionField ? fracDigits[f] : QLatin1Char('0'));
                ++f;
            } else {
                text.append(m);
            }
            marker.append(false);
        }
    }

    if (std::find(text.cbegin(), text.cend(), QLatin1Char('<')) != text.cend()) {
        // Compacted in place; `previous` keeps the original left neighbour, which the write
        // position may already have overwritten.
        qsizetype kept = 0;
        QChar previous;
        bool previousMarker = false;
        const qsizetype size = text.size();
        for (qsizetype i = 0; i < size; ++i) {
            const QChar c = text[i];
            const bool isMarker = marker[i];
            bool drop = false;
            if (!isMarker) {
                drop = c == QLatin1Char('<')
                    || (c == QLatin1Char(',') && i > 0 && previous == QLatin1Char('<') && !previousMarker)
                    || (c == QLatin1Char('-') && !negative && i + 1 < size && text[i + 1] == QLatin1Char('<')
                        && !marker[i + 1]);
            }
            previous = c;
            previousMarker = isMarker;
            if (drop)
                continue;
            text[kept] = c;
            marker[kept] = isMarker;
            ++kept;
        }
        text.resize(kept);
        marker.resize(kept);
    }

    // A lone sign or currency symbol moves right across a leading comma; a run stays a run.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!marker[i])
            continue;
        if (i == 0) {
            text[i] = QLatin1Char(' ');
            continue;
        }
        const QChar left = text[i - 1];
        text[i] = left;
        if ((left == QLatin1Char('$') || left == QLatin1Char('-') || left == QLatin1Char('('))
            && (i - 1 == 0 || text[i - 2] != left))
            text[i - 1] = QLatin1Char(' ');
    }

    QChar decimal = dbMoneyDecimal;
    QChar thousands = QLatin1Char(',');
    if (decimal.isNull())
        decimal = QLatin1Char('.');
    else if (decimal == QLatin1Char(','))
        thousands = QLatin1Char('.');
    std::replace(text.begin(), text.end(), QChar(QLatin1Char(',')), thousands);
    if (dot >= 0) {
        const qsizetype lastPoint = lastIndexIn(text, QLatin1Char('.'));
        if (lastPoint >= 0)
            text[lastPoint] = decimal;
        const qsizetype decimalAt = lastIndexIn(text, decimal);
        if (decimalAt >= 0) {
            while (text.size() - decimalAt - 1 > 2 && text.back() == QLatin1Char('0'))
                text.removeLast();
        }
    }
    return QStringView(text.constData(), text.size()).trimmed().toString();
}

} // namespace

QString fgl_using_string(QString mask, QString value, bool negative)
{
    return formatNumber(mask, value, negative);
}

QString fgl_using(QString mask, QString value)
{
    return formatNumber(mask, value, isNegativeNumber(value));
}

QString usingDatePattern(QString mask)
{
    mask.replace(QLatin1String("mmmm"), QLatin1String("MMMM"));
    mask.replace(QLatin1String("mmm"), QLatin1String("MMM"));
    mask.replace(QLatin1String("mm"), QLatin1String("MM"));
    mask.replace(QLatin1String("'"), QLatin1String("''"));
    return mask;
}

QString fgl_using_date(QString mask, QString value)
{
    const QDate date = getDate(value);
    if (!date.isValid())
        return QString();
    const QString pattern = mask.trimmed().isEmpty() ? numberSettings().dbDatePattern : usingDatePattern(mask);
    return date.toString(pattern);
}

QString usingFunc(const QString &format, const QString &value, Fgl::DataType type, const QString &picture)
{
    if (value.isEmpty())
        return value;
    switch (type) {
    case SMALLINT: case INTEGER: case FLOAT: case SMALLFLOAT: case DECIMAL: case SERIAL:
    case MONEY: case BYTE:
        if (QStringView(format).trimmed().isEmpty()) {
            // As fgl_convert_money, with DBMONEY as last read.
            const QChar decimal = numberSettings().dbMoneyDecimal;
            return decimal.isNull() ? value : QString(value).replace(QLatin1Char('.'), decimal);
        }
        return formatNumber(format, value, isNegativeNumber(value));
    case DATE:
        return fgl_using_date(format, value);
    default:
        break;
    }
    const QString trimmed = value.trimmed();
    if (picture.contains(QLatin1String("##:")) && trimmed.size() > 1 && trimmed[1] == QLatin1Char(':'))
        return QLatin1Char('0') + trimmed;
    return value;
}

} // namespace Fgl
