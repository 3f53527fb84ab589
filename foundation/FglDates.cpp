/*
 * Turns typed dates into QDate values and back into text by the order, year width and separator
 * that DBDATE gives, and adapts decimal separators of numbers to DBMONEY and A4GL_NUMERIC. A date
 * text is first checked for its digits, gets separators if it was typed without them, and is then
 * split and matched part by part with the letters D, M and Y. Writing a date back runs the same
 * reading first, so only text that names a real date is reformatted. The environment values are
 * looked up again on each call.
 */
#include "FglDates.h"

#include <QStringList>

namespace Fgl {

namespace {

QString currentDbDate()
{
    return env.value(QStringLiteral("DBDATE"));
}

// Digits of the year under a DBDATE value for reading dates: the digit after the first Y,
// else 4.
int yearWidth(const QString &dbdate)
{
    const int y = dbdate.indexOf(QLatin1Char('Y'));
    if (y >= 0 && y + 1 < dbdate.size() && dbdate.at(y + 1).isDigit())
        return dbdate.at(y + 1).digitValue();
    return 4;
}

bool isDigitPart(const QString &part)
{
    if (part.isEmpty() || part.size() > 4)
        return false;
    for (const QChar c : part) {
        if (!c.isDigit())
            return false;
    }
    return true;
}

// Text that is no number gives 0, and QDate knows no day, month or year 0, so the date built from
// it is invalid.
int readNumber(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// Separators for a compact date (no separator typed) by where DBDATE puts the year.
bool expandCompactDate(QString &text, const QString &dbdate)
{
    // Six digits are cut into pairs, and the current century goes in front of the year pair when
    // DBDATE has something after its Y. Each pair with its slash takes three places, hence y * 3:
    // under DMY4/ in the 2000s, 311224 becomes 31/12/24 and then, at index 6, 31/12/2024.
    const int y = dbdate.indexOf(QLatin1Char('Y'));
    if (text.size() == 6) {
        text = text.left(2) + QLatin1Char('/') + text.mid(2, 2) + QLatin1Char('/') + text.mid(4);
        if (y >= 0 && y < dbdate.size() - 1 && y <= 2) {
            const QString century = QString::number(QDate::currentDate().year() / 100);
            text.insert(y * 3, century);
        }
        return true;
    }
    if (text.size() == 8) {
        // With eight digits the year takes four, so its place decides the cuts: 20241231 under
        // Y4MD, 31122024 under DMY4. A DBDATE without a Y among its first three characters gives
        // no cut.
        switch (y) {
        case 0:
            text = text.left(4) + QLatin1Char('/') + text.mid(4, 2) + QLatin1Char('/') + text.mid(6);
            return true;
        case 1:
            text = text.left(2) + QLatin1Char('/') + text.mid(2, 4) + QLatin1Char('/') + text.mid(6);
            return true;
        case 2:
            text = text.left(2) + QLatin1Char('/') + text.mid(2, 2) + QLatin1Char('/') + text.mid(4);
            return true;
        default:
            return false;
        }
    }
    return false;
}

} // namespace

// DMY4. gives a point, and DMY4 without a separator gives the slash. DMY40 gives 0, which callers
// must treat as "no separator" and not as text to insert.
QChar getDBDateSeperator(QString dbdate)
{
    if (dbdate.isEmpty())
        return QLatin1Char('/');
    const QChar last = dbdate.at(dbdate.size() - 1);
    if (last == QLatin1Char('/') || last == QLatin1Char('.') || last == QLatin1Char('-')
        || last == QLatin1Char('0'))
        return last;
    return QLatin1Char('/');
}

// Builds a QDate format from DBDATE. For DMY4. the point is cut off first, then D and M add dd and
// MM with a point after each, and Y with its 4 adds yyyy, giving dd.MM.yyyy. The digit is consumed
// together with the Y, so the end test below sees the last position and adds no trailing
// separator.
QString dbDateToFormat(QString dbdate)
{
    const QChar separator = getDBDateSeperator(dbdate);
    if (!dbdate.isEmpty() && dbdate.at(dbdate.size() - 1) == separator)
        dbdate.chop(1);
    // "0" stands for dates written without separator.
    const QString between = separator == QLatin1Char('0') ? QString() : QString(separator);

    QString pattern;
    const int count = dbdate.size();
    for (int i = 0; i < count; ++i) {
        const QChar c = dbdate.at(i);
        if (c == QLatin1Char('D')) {
            pattern += QLatin1String("dd");
        } else if (c == QLatin1Char('M')) {
            pattern += QLatin1String("MM");
        } else if (c == QLatin1Char('Y')) {
            if (i == count - 1)
                continue;
            const QChar next = dbdate.at(i + 1);
            if (next.isDigit()) {
                pattern += QString(next.digitValue(), QLatin1Char('y'));
                ++i;
            } else {
                pattern += QLatin1String("yyyy");
            }
        } else {
            continue;
        }
        if (i < count - 1)
            pattern += between;
    }
    return pattern;
}

bool hasValidDateDigits(QString const &text)
{
    const QString trimmed = text.trimmed();
    const int yearPart = currentDbDate().indexOf(QLatin1Char('Y'));
    for (const QChar separator : {QLatin1Char('.'), QLatin1Char('/'), QLatin1Char('-')}) {
        if (!trimmed.contains(separator))
            continue;
        const QStringList parts = trimmed.split(separator, Qt::KeepEmptyParts);
        if (parts.size() != 3)
            return false;
        for (const QString &part : parts) {
            if (!isDigitPart(part))
                return false;
        }
        if (yearPart >= 0 && yearPart < parts.size()) {
            const int width = parts.at(yearPart).size();
            if (width != 2 && width != 4)
                return false;
        }
        return true;
    }
    int digits = 0;
    for (const QChar c : trimmed) {
        if (c.isDigit())
            ++digits;
    }
    return digits == 6 || digits == 8;
}

QDate getDate(QString text)
{
    // Ranges and lists of a query are no single date.
    if (text.contains(QLatin1Char(':')) || text.contains(QLatin1Char('|')))
        return QDate();
    if (!hasValidDateDigits(text))
        return QDate();

    const QString dbdate = currentDbDate();
    text = text.trimmed();
    // The check above rejects text that mixes separators, so the order of these tests does not
    // matter.
    QChar separator;
    if (text.contains(QLatin1Char('.')))
        separator = QLatin1Char('.');
    else if (text.contains(QLatin1Char('-')))
        separator = QLatin1Char('-');
    else if (text.contains(QLatin1Char('/')))
        separator = QLatin1Char('/');
    else {
        if (!expandCompactDate(text, dbdate))
            return QDate();
        separator = QLatin1Char('/');
    }

    const QStringList parts = text.split(separator, Qt::KeepEmptyParts);
    QString order;
    for (const QChar c : dbdate) {
        if (c == QLatin1Char('D') || c == QLatin1Char('M') || c == QLatin1Char('Y'))
            order += c;
    }
    // Without exactly three of the letters D, M and Y in DBDATE the parts cannot be assigned, so
    // an empty DBDATE makes every text invalid.
    if (parts.size() != 3 || order.size() != 3)
        return QDate();

    const int width = yearWidth(dbdate);
    int day = -1;
    int month = -1;
    int year = -1;
    for (int i = 0; i < 3; ++i) {
        const QString &part = parts.at(i);
        const QChar letter = order.at(i);
        if (letter == QLatin1Char('Y')) {
            // A year shorter than the DBDATE width gets 20 in front: with width 4, 24 is read as
            // 2024.
            year = readNumber(part.size() < width ? QLatin1String("20") + part : part);
        } else {
            // Stops a year typed in the wrong place: 2024.12.31 under DMY4. has 2024 where the day
            // belongs.
            if (part.size() > 2)
                return QDate();
            (letter == QLatin1Char('D') ? day : month) = readNumber(part);
        }
    }
    // A DBDATE that leaves a part unset (DDM, say) names no date; year -1 would be a real
    // year before Christ to QDate.
    if (day < 0 || month < 0 || year < 0)
        return QDate();
    return QDate(year, month, day);
}

QString dateInDbdateForm(QString const &text)
{
    const QString trimmed = text.trimmed();
    const QDate date = getDate(trimmed);
    if (!date.isValid())
        return QString();

    const QString dbdate = currentDbDate();
    // The result keeps the number of year digits that was typed, not the one in DBDATE. Under
    // DMY4. both 311224 and 31/12/24 give 31.12.24, while 31122024 gives 31.12.2024. The length
    // decides only for text without separators; otherwise the year part does.
    int width = trimmed.size() == 6 ? 2 : 4;
    const int yearPart = dbdate.indexOf(QLatin1Char('Y'));
    for (const QChar separator : {QLatin1Char('.'), QLatin1Char('/'), QLatin1Char('-')}) {
        if (!trimmed.contains(separator))
            continue;
        const QStringList parts = trimmed.split(separator, Qt::KeepEmptyParts);
        if (yearPart >= 0 && yearPart < parts.size())
            width = parts.at(yearPart).size();
        break;
    }

    QString pattern = dbDateToFormat(dbdate);
    if (width == 2)
        pattern.replace(QLatin1String("yyyy"), QLatin1String("yy"));
    return date.toString(pattern);
}

// The later of the last point and the last comma counts as the decimal separator. A null character
// means that the value names neither, and callers choose their own fallback.
QChar dbMoneyDecimalSeparator(const QString &dbmoney)
{
    const int point = dbmoney.lastIndexOf(QLatin1Char('.'));
    const int comma = dbmoney.lastIndexOf(QLatin1Char(','));
    if (point < 0 && comma < 0)
        return QChar();
    return point > comma ? QLatin1Char('.') : QLatin1Char(',');
}

QString fgl_convert_money(QString text)
{
    const QChar decimal = dbMoneyDecimalSeparator(env.value(QStringLiteral("DBMONEY")));
    if (decimal.isNull())
        return text;
    return text.replace(QLatin1Char('.'), decimal);
}

// Brings a number from field form to the form A4GL_NUMERIC asks for, by way of a decimal point.
// With a format and a decimal comma, 1.234,50 becomes 1234,50 and then 1234.50; A4GL_NUMERIC set
// to a comma turns that into 1234,50. Types that are not numeric pass unchanged, as does CHAR
// without a format.
QString tesk_to_fgl(QString format, QString text, Fgl::DataType type)
{
    QChar decimal = dbMoneyDecimalSeparator(env.value(QStringLiteral("DBMONEY")));
    if (decimal.isNull())
        decimal = QLatin1Char('.');
    const QChar thousands = decimal == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.');

    if (text.isEmpty())
        return text;

    switch (type) {
    case SMALLINT:
    case INTEGER:
    case FLOAT:
    case SMALLFLOAT:
    case DECIMAL:
    case SERIAL:
    case MONEY:
    case BYTE:
        break;
    case CHAR:
        if (format.isEmpty())
            return text;
        break;
    default:
        return text;
    }

    // Only a formatted field shows thousands separators of its own making.
    if (!format.isEmpty())
        text.remove(thousands);
    // Must follow the removal of the thousands separators: done earlier, 1.234,50 would become
    // 1.234.50 and then lose its decimal point as well.
    if (decimal == QLatin1Char(','))
        text.replace(QLatin1Char(','), QLatin1Char('.'));

    // Any other value, or none, leaves the text as it is here.
    const QString numeric = env.value(QStringLiteral("A4GL_NUMERIC")).trimmed();
    if (numeric == QLatin1String("."))
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    else if (numeric == QLatin1String(","))
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

} // namespace Fgl
