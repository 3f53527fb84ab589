/*
 * Repairs protocol frames that an XML parser would reject and records where forbidden characters
 * came from. frameNeedsRepair scans the raw UTF-8 bytes, so a frame needing nothing can be
 * recognised without being decoded; the two sanitize functions then work on text and copy only
 * from the first change on. sanitizeXmlControlChars hands out the count and first position that
 * reportXmlControlChars takes, which finds the place with xmlFramePlace and the context with
 * xmlFrameExcerpt. The byte scan shares its reference checks with the text repairs, so a change to
 * one must keep both in step. The only state kept between calls is the mutex-guarded set of
 * incidents already reported.
 */
#include "FrameRepair.h"

#include "Incidents.h"
#include "ScreenHandler.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QXmlStreamReader>

#include <cstring>

namespace {

constexpr char32_t maxCodePoint = 0x10FFFF;

// The gaps between the ranges matter as much as the control characters: surrogate halves, U+FFFE
// and U+FFFF are refused too, so a reference such as "&#xD800;" counts as forbidden.
bool isAllowedXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
        || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= maxCodePoint);
}

// The value of one hexadecimal digit, or -1; callers take the negative result as the end of a run
// of digits.
int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

QMutex s_reportedMutex;
QSet<QString> s_reported; // guarded by s_reportedMutex; lives as long as the process

} // namespace

namespace {

bool isAsciiDigit(char16_t u)
{
    return u >= '0' && u <= '9';
}

// True when an entity or character reference, closed by ";", begins right after the '&' at
// `amp` and fits into the 12 characters after it (the five XML names, "#" and decimal digits,
// "#x" and hexadecimal digits; letter case matters).
bool isReferenceAt(const QString &frame, qsizetype amp)
{
    // One past the last index that may be read, so the closing ";" can stand at most 12 characters
    // after the '&'. That leaves room for ten decimal or nine hexadecimal digits; a longer
    // reference counts as a bare ampersand.
    const qsizetype end = qMin<qsizetype>(frame.size(), amp + 13);
    const char16_t *text = reinterpret_cast<const char16_t *>(frame.constData());
    qsizetype i = amp + 1;
    if (i < end && text[i] == '#') {
        ++i;
        qsizetype j = i;
        while (j < end && isAsciiDigit(text[j]))
            ++j;
        // With at least one decimal digit the answer is final: "&#12x;" stops at the 'x' and is no
        // reference.
        if (j > i)
            return j < end && text[j] == ';';
        if (i >= end || text[i] != 'x')
            return false;
        j = ++i;
        while (j < end && hexValue(QChar(text[j])) >= 0)
            ++j;
        return j > i && j < end && text[j] == ';';
    }
    static const QLatin1String names[] = {QLatin1String("amp"), QLatin1String("lt"), QLatin1String("gt"),
                                          QLatin1String("quot"), QLatin1String("apos")};
    for (const QLatin1String &name : names) {
        const qsizetype semicolon = i + name.size();
        // The semicolon is tested first: it is cheap, and its index being inside the limit proves
        // that the whole name can be read.
        if (semicolon < end && text[semicolon] == ';' && QStringView(frame).mid(i, name.size()) == name)
            return true;
    }
    return false;
}

} // namespace

QString sanitizeUnescapedAmp(const QString &frame)
{
    // Searches from '&' to '&' and copies only once a bare one has to change.
    qsizetype amp = frame.indexOf(QLatin1Char('&'));
    if (amp < 0)
        return frame;
    QString result;
    qsizetype copiedUpTo = 0;
    // The search runs over the input, not the result, so an inserted ampersand is never met again.
    // For "a&b" the bare one is at 1: "a" and the entity are appended, copiedUpTo becomes 2, and
    // "b" follows after the loop.
    for (; amp >= 0; amp = frame.indexOf(QLatin1Char('&'), amp + 1)) {
        if (isReferenceAt(frame, amp))
            continue;
        // Each replacement adds four characters, so the spare 16 hold four of them before the
        // string has to grow.
        if (result.isNull())
            result.reserve(frame.size() + 16);
        result.append(QStringView(frame).mid(copiedUpTo, amp - copiedUpTo));
        result.append(QLatin1String("&amp;"));
        copiedUpTo = amp + 1;
    }
    if (result.isNull())
        return frame;
    result.append(QStringView(frame).mid(copiedUpTo));
    return result;
}

qint64 forbiddenCharRefLength(const QString &text, qint64 start)
{
    const qint64 size = text.size();
    // At least one character must follow "&#", which makes the read at start + 2 below valid.
    if (start < 0 || start + 2 >= size || text.at(start) != QLatin1Char('&')
        || text.at(start + 1) != QLatin1Char('#'))
        return 0;

    qint64 i = start + 2;
    const bool hex = text.at(i) == QLatin1Char('x') || text.at(i) == QLatin1Char('X');
    if (hex)
        ++i;
    const qint64 digitsStart = i;
    char32_t value = 0;
    for (; i < size; ++i) {
        // isDigit also accepts digits of other scripts, so the limit of 128 keeps the subtraction
        // of '0' within 0 to 9.
        const int digit = hex ? hexValue(text.at(i))
                              : (text.at(i).isDigit() && text.at(i).unicode() < 128
                                     ? text.at(i).unicode() - '0' : -1);
        if (digit < 0)
            break;
        // Once beyond the last code point the value stops growing; it stays forbidden.
        if (value <= maxCodePoint)
            value = value * (hex ? 16 : 10) + char32_t(digit);
    }
    if (i == digitsStart || i >= size || text.at(i) != QLatin1Char(';'))
        return 0;
    if (isAllowedXmlChar(value))
        return 0;
    // Counts both the '&' and the ';': for "&#x1F;" at 0 the digits start at 3, the semicolon is
    // at 5 and the length is 6.
    return i - start + 1;
}

QString sanitizeXmlControlChars(const QString &text, int *count, qint64 *firstPos)
{
    int replaced = 0;
    qint64 first = -1;
    QString result; // built only from the first replacement on
    const qint64 size = text.size();
    qint64 copiedUpTo = 0; // text before this index is already in result (once building)

    const char16_t *data = reinterpret_cast<const char16_t *>(text.constData());
    for (qint64 i = 0; i < size; ++i) {
        // Works on single UTF-16 units, so surrogates fall into the fast path below and are copied
        // unchanged, paired or not.
        const char16_t u = data[i];
        // The common character is plain text: one comparison.
        if (u > '&' && u < 0xFFFE)
            continue;
        qint64 length = 0;
        if ((u < 0x20 && u != 0x9 && u != 0xA && u != 0xD) || u == 0xFFFE || u == 0xFFFF)
            length = 1;
        else if (u == '&' && i + 2 < size && data[i + 1] == '#')
            length = forbiddenCharRefLength(text, i);
        if (length == 0)
            continue;

        if (replaced == 0) {
            // Nothing before this index has changed, so the position holds in the input and in the
            // result alike. Later positions may differ, because a whole reference shrinks to one
            // blank.
            first = i;
            result.reserve(size);
        }
        result.append(QStringView(text).mid(copiedUpTo, i - copiedUpTo));
        result.append(QLatin1Char(' '));
        ++replaced;
        // Stops on the last replaced character, as the loop adds one more. In "a&#1;b" the
        // reference at 1 has length 4, so i becomes 4 and copying resumes at 5, giving "a b".
        i += length - 1;
        copiedUpTo = i + 1;
    }

    if (count)
        *count = replaced;
    if (firstPos)
        *firstPos = first;
    if (replaced == 0)
        return text;
    result.append(QStringView(text).mid(copiedUpTo));
    return result;
}

namespace {

// Whether the byte at `i` makes the frame need a repair (the bytes the repairs change).
bool needsRepairAt(const char *data, qsizetype size, qsizetype i)
{
    const uchar c = uchar(data[i]);
    // 0xEF is let through because it is the first byte of U+FFFE and U+FFFF, encoded EF BF BE and
    // EF BF BF; the mask 0xFE below matches both last bytes.
    if (c > '&' && c != 0xEF)
        return false;
    if (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD)
        return true;
    // U+FFFE and U+FFFF.
    if (c == 0xEF && i + 2 < size && uchar(data[i + 1]) == 0xBF && (uchar(data[i + 2]) & 0xFE) == 0xBE)
        return true;
    if (c != '&')
        return false;
    // A reference is all ASCII and fits into the 14 bytes from its '&', so the bytes read as
    // Latin-1 give the same answers the decoded text would.
    const QString reference = QString::fromLatin1(data + i, qMin<qsizetype>(16, size - i));
    // Both tests are needed: "&#1;" is a properly closed reference, yet it names a forbidden
    // character.
    return !isReferenceAt(reference, 0) || forbiddenCharRefLength(reference, 0) > 0;
}

// Whether any of the eight bytes is below 0x20, '&' or 0xEF: the bytes that need a closer look.
bool wordNeedsLook(quint64 word)
{
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 highs = 0x8080808080808080ULL;
    // Nonzero when a byte of v is zero: subtracting one sets that byte's high bit, while ~v rules
    // out bytes that had it already. XOR with a repeated byte turns each match into such a zero.
    const auto hasZero = [](quint64 v) { return (v - ones) & ~v & highs; };
    // The first term finds bytes below 0x20 in the same way. Tabs and line breaks are hit as well,
    // so a nonzero result only calls for needsRepairAt and does not yet mean a repair.
    return ((word - 0x20 * ones) & ~word & highs) | hasZero(word ^ ('&' * ones)) | hasZero(word ^ (0xEF * ones));
}

} // namespace

bool frameNeedsRepair(QByteArrayView utf8)
{
    // Eight bytes at a time: the common word holds plain text only, and every frame is scanned.
    const char *data = utf8.data();
    const qsizetype size = utf8.size();
    qsizetype i = 0;
    while (i < size) {
        if (i + 8 <= size) {
            quint64 word;
            // Copied rather than read through a cast pointer, since data + i need not be aligned
            // for a 64-bit integer.
            std::memcpy(&word, data + i, sizeof word);
            if (!wordNeedsLook(word)) {
                i += 8;
                continue;
            }
        }
        for (const qsizetype stop = qMin<qsizetype>(size, i + 8); i < stop; ++i) {
            // Receives the full size, not the end of this group, so a reference or three-byte
            // character that runs into the next eight bytes is still seen whole. A tail shorter
            // than eight bytes is checked here too.
            if (needsRepairAt(data, size, i))
                return true;
        }
    }
    return false;
}

QString xmlFrameExcerpt(const QString &frame, qint64 pos, qint64 before, qint64 after)
{
    // The window is clamped to the frame: position 10 with 60 on each side gives 0 up to, but not
    // including, 70.
    const qint64 from = qMax<qint64>(0, pos - before);
    const qint64 to = qMin<qint64>(frame.size(), pos + after);
    QString out;
    for (qint64 i = from; i < to; ++i) {
        const QChar c = frame.at(i);
        const ushort u = c.unicode();
        switch (u) {
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        // Doubled so that a backslash in the frame cannot be mistaken for one of the escapes
        // written here.
        case '\\': out += QLatin1String("\\\\"); break;
        default:
            if (u < 0x20)
                out += QLatin1String("\\x") + QString::number(u, 16).rightJustified(2, QLatin1Char('0')).toUpper();
            else if (u == 0xFFFE || u == 0xFFFF)
                out += QLatin1String("\\u") + QString::number(u, 16).rightJustified(4, QLatin1Char('0')).toUpper();
            else
                out += c;
        }
    }
    return out;
}

// Reads tokens with a stack of open element names until one ends beyond `pos`; that token holds
// the position. The third level is the command, and fields, rows and values are looked for below
// it.
XmlFramePlace xmlFramePlace(const QString &frame, qint64 pos)
{
    XmlFramePlace place;
    QXmlStreamReader reader(frame);
    QStringList stack;
    QStringList fieldNames;
    int currentRow = 0;
    int valueCounter = 0;
    bool found = false;

    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::Invalid)
            break;

        if (token == QXmlStreamReader::StartElement) {
            const QString name = reader.name().toString();
            const QString parent = stack.isEmpty() ? QString() : stack.last();
            stack.append(name);
            const QXmlStreamAttributes attributes = reader.attributes();
            if (stack.size() == 3) {
                if (!found) {
                    place.command = name;
                    const QString commandName = attributes.value(QLatin1String("NAME")).toString();
                    if (!commandName.isEmpty())
                        place.command += QLatin1Char(' ') + commandName;
                    fieldNames.clear();
                    currentRow = 0;
                }
            } else if (stack.size() > 3) {
                // Names are still collected after the position is found, so a field list that
                // follows the values in the same command counts as well.
                if (name == QLatin1String("FIELD") && parent == QLatin1String("FIELDLIST")) {
                    fieldNames.append(attributes.value(QLatin1String("NAME")).toString());
                } else if (name == QLatin1String("ROW")) {
                    bool ok = false;
                    currentRow = attributes.value(QLatin1String("SUBSCRIPT")).toInt(&ok);
                    if (!ok)
                        currentRow = 0;
                    valueCounter = 0;
                } else if (name == QLatin1String("VS")) {
                    valueCounter = 0;
                } else if (parent == QLatin1String("VS")) {
                    // Only direct children of VS are counted, and each VS or ROW starts again at
                    // zero, so the third child gets 3 whatever is nested in the earlier ones.
                    ++valueCounter;
                }
            }
        }

        // Tested after a start tag has been pushed and before an end tag is popped, so a position
        // inside either tag belongs to its element.
        if (!found && reader.characterOffset() > pos) {
            found = true;
            if (stack.size() < 3) {
                place.command.clear();
                fieldNames.clear();
                break;
            }
            const qsizetype vs = stack.lastIndexOf(QLatin1String("VS"));
            // VS must be open but not innermost: directly between two values there is no value to
            // name.
            if (vs >= 0 && vs != stack.size() - 1) {
                place.row = stack.contains(QLatin1String("ROW")) ? currentRow : 0;
                place.value = valueCounter;
            }
        }

        if (token == QXmlStreamReader::EndElement) {
            const bool commandClosed = stack.size() == 3;
            if (!stack.isEmpty())
                stack.removeLast();
            // Reading goes on to the end of the command for the sake of its field names, and stops
            // there before another command could add its own.
            if (found && commandClosed)
                break;
        }
    }

    if (!found) {
        // The reader stopped before the position: keep the command it was in, nothing finer.
        if (stack.size() < 3)
            place.command.clear();
        return place;
    }
    // Outside a row the value's number picks the field name, so value 2 takes the second one; a
    // number beyond the list leaves the field empty. Inside a row the first name is taken.
    if (place.value > 0 && place.row < 1)
        place.field = place.value <= fieldNames.size() ? fieldNames.at(place.value - 1) : QString();
    else if (place.value > 0)
        place.field = fieldNames.value(0);
    return place;
}

void reportXmlControlChars(ScreenHandler *handler, const QString &repaired, const QString &sanitized,
                           qint64 firstPos, int count)
{
    // `firstPos` was measured in the text before the replacement but fits here as well, and the
    // sanitized text lets the reader get past the forbidden character.
    const XmlFramePlace place = xmlFramePlace(sanitized, firstPos);
    const QString commandText = place.command.isEmpty() ? QStringLiteral("?") : place.command;
    const QString fieldText = place.field.isEmpty() ? QStringLiteral("-") : place.field;

    QString program = QStringLiteral("unknown");
    QString companyDb = QStringLiteral("unknown");
    if (handler) {
        program = handler->programName();
        if (program.isEmpty())
            program = QStringLiteral("unknown");
        companyDb = handler->contextCompanyId() + QLatin1Char('/') + handler->database();
    }

    {
        const QString key = program + QLatin1Char('|') + commandText + QLatin1Char('|') + fieldText
                            + QLatin1Char('|') + companyDb;
        // Held only for the lookup and the insertion, not for the writing. As the key goes in
        // first, a second thread with the same key returns instead of writing the incident again.
        QMutexLocker locker(&s_reportedMutex);
        if (s_reported.contains(key))
            return;
        s_reported.insert(key);
    }

    QStringList chars;
    QList<uint> seen;
    const qsizetype size = repaired.size();
    for (qsizetype i = 0; i < size; ++i) {
        uint c = repaired.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < size && repaired.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(repaired.at(i), repaired.at(i + 1));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            continue; // a lone half is copied unchanged by the repair, so it is not reported
        }
        if (!isAllowedXmlChar(c) && !seen.contains(c)) {
            seen.append(c);
            chars.append(QStringLiteral("U+%1").arg(c, 4, 16, QLatin1Char('0')).toUpper());
        }
    }
    // The scan above sees characters, not what references stand for; a frame with forbidden
    // references alone therefore leaves the list empty.
    const QString charsText = chars.isEmpty() ? QStringLiteral("(numeric references)")
                                              : chars.join(QLatin1Char(' '));

    QString where = QStringLiteral("-");
    if (place.row > 0)
        where = QStringLiteral("row %1, column %2").arg(place.row).arg(place.value);
    else if (place.value > 0)
        where = QStringLiteral("value %1").arg(place.value);

    const QString context = xmlFrameExcerpt(repaired, firstPos, 60, 60);
    // All values go into one arg call, so a "%1" inside the frame excerpt is not taken for a place
    // marker.
    const QString text =
        QStringLiteral("TESK5 XML CONTROL CHARACTERS REPLACED\nprogram : %1\ncommand : %2\nfield   : %3\n"
                       "firma/db: %4\n----- recent protocol\ncount   : %5\nchars   : %6\nwhere   : %7\n"
                       "context : %8\n")
            .arg(program, commandText, fieldText, companyDb, QString::number(count), charsText, where,
                 context);
    TESK::writeIncident(QStringLiteral("xmlctrlchars"), text);
}
