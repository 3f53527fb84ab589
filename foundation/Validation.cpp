/*
 * Decides whether text entered in a 4GL field can stand as a value of the field's type.
 * isValidForType picks the check by type; empty text and types without a check of their own pass.
 * The checks strip operators or separators from a copy and see whether the rest can be read, so
 * the caller gets yes or no, not a converted value. Number and date checks also depend on the 4GL
 * environment.
 */
#include "Validation.h"

#include "FglDates.h"
#include "Using.h"

#include <QDate>

#include <cmath>

namespace Fgl {

namespace {

// A CONSTRUCT range ("1:10") or list ("1|5|9"): every part a non-zero 32-bit integer.
bool isValidIntegerQuery(const QString &text, QChar separator)
{
    const QStringList parts = text.split(separator, Qt::KeepEmptyParts);
    for (const QString &part : parts) {
        bool ok = false;
        // toInt gives 0 for text it cannot read, so an empty part fails too: "1:" splits into "1"
        // and "", and the second part refuses the whole text.
        if (part.toInt(&ok, 10) == 0 || !ok)
            return false;
    }
    return true;
}

// Ranges and lists first, then a single value read by readsSingle.
template<typename SingleCheck>
bool isValidInteger(const QString &text, SingleCheck readsSingle)
{
    if (text.contains(QLatin1Char(':')))
        return isValidIntegerQuery(text, QLatin1Char(':'));
    if (text.contains(QLatin1Char('|')))
        return isValidIntegerQuery(text, QLatin1Char('|'));
    return text.isEmpty() || readsSingle(text);
}

bool isValidSmallint(QString text)
{
    // Operators and blanks go wherever they stand: ">= 12" is checked as "12", and a lone ">"
    // leaves empty text, which passes.
    for (QChar c : {QLatin1Char('<'), QLatin1Char('>'), QLatin1Char('='), QLatin1Char(' ')})
        text.remove(c);
    return isValidInteger(text, [](const QString &t) {
        bool ok = false;
        const int value = t.toInt(&ok, 10);
        return ok && value >= -32768 && value <= 32767;
    });
}

// "<" and ">" only as a leading comparison operator.
bool takeLeadingOperator(QString &text, QChar op)
{
    const qsizetype at = text.indexOf(op);
    // Absent (-1) and in front (0) both pass; "5<" has its operator at 1 and is refused. "<" is
    // taken out before ">" is looked for, so "<>5" passes.
    if (at > 0)
        return false;
    text.remove(op);
    return true;
}

bool isValidInteger32(QString text)
{
    if (!takeLeadingOperator(text, QLatin1Char('<')) || !takeLeadingOperator(text, QLatin1Char('>')))
        return false;
    text.remove(QLatin1Char('='));
    return isValidInteger(text, [](const QString &t) {
        bool ok = false;
        t.toInt(&ok, 10);
        return ok;
    });
}

bool isValidNumber(QString text)
{
    // Readability counts here, not the amount: when DBMONEY does not name the point as decimal,
    // "1.234,56" loses its point here and its comma below and is tested as 123456.
    if (dbMoneyDecimalSeparator(env.value(QStringLiteral("DBMONEY"))) == QLatin1Char('.'))
        text.remove(QLatin1Char(','));
    else
        text.remove(QLatin1Char('.'));
    if (text.trimmed().isEmpty())
        return true;
    text.remove(QLatin1Char(','));
    bool ok = false;
    const double value = text.toDouble(&ok);
    // toDouble also takes "inf" and "nan", which no 4GL number column can hold.
    return ok && std::isfinite(value);
}

bool isValidDate(const QString &text, const QString &format)
{
    const QString trimmed = text.trimmed();
    if (trimmed.contains(QLatin1Char(':')) || trimmed.contains(QLatin1Char('|')))
        return false;
    if (format.trimmed().isEmpty())
        return getDate(trimmed).isValid();
    const QString written = fgl_using_date(format, trimmed);
    if (written.isEmpty())
        return false;
    // Read back with the mask's own pattern; QDate::fromString takes two-digit years as 19xx.
    return QDate::fromString(written, usingDatePattern(format)).isValid();
}

} // namespace

bool isValidForType(Fgl::DataType type, QString text, QString format)
{
    if (text.isEmpty())
        return true;
    switch (type) {
    case SMALLINT:
        return isValidSmallint(text);
    case INTEGER:
    case SERIAL:
        return isValidInteger32(text);
    case FLOAT:
    case SMALLFLOAT:
    case DECIMAL:
    case MONEY:
        return isValidNumber(text);
    case DATE:
        return isValidDate(text, format);
    default:
        return true;
    }
}

} // namespace Fgl
