/*
 * Reads a data file of "@key%format/value@#" records in one forward pass: nextRecord joins
 * filtered lines into a record, and parseRecord splits it and derives its position number.
 * readKopfFromSed has to run first, because readPosFromSed skips header records; each
 * readPosFromSed call then replaces the position values with those of the next group. Both hand
 * the record that ends their section back through m_pendingRecord. count and erseteImage see just
 * the group loaded last, while readFile makes its own pass into a separate flat store.
 */
#include "SedParser.h"

#include "Logger.h"

#include <QDomElement>
#include <QDomNodeList>
#include <QtGlobal>

#include <algorithm>

namespace {

const QString s_terminator = QStringLiteral("@#");
const QString s_escapedTerminator = QStringLiteral("<bla>");

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Lower-case letters are refused, so a key such as "@Name" makes parseRecord reject the whole
// record.
bool isNameChar(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || isAsciiDigit(c) || c == QLatin1Char('_');
}

// Base 10; 0 when empty or beyond 32 bits.
int toPositionNumber(QStringView digits)
{
    bool ok = false;
    const int number = digits.toInt(&ok);
    return ok ? number : 0;
}

int digitRun(const QString &text, int from)
{
    int end = from;
    while (end < text.size() && isAsciiDigit(text.at(end)))
        ++end;
    return end - from;
}

} // namespace

// The path is built from the members because the parameters have already been moved from;
// m_directory and m_fileName must therefore be declared before m_sedFile. A failed open is only
// logged, and nextRecord then reports the end of the data.
SedParser::SedParser(QString directory, QString fileName)
    : m_directory(std::move(directory))
    , m_fileName(std::move(fileName))
    , m_sedFile(m_directory + QLatin1Char('/') + m_fileName)
{
    if (!m_sedFile.open(QIODevice::ReadOnly))
        Logger::instance()->log(3, QStringLiteral("Failed to open SED File."));
}

SedParser::~SedParser()
{
    closeFile();
}

void SedParser::closeFile()
{
    m_sedFile.close();
}

// A line that ends without the terminator continues on the next one and gets a separator: "abc\n"
// becomes "abc " for "ods" and "abc<line-break>" otherwise, while "x@#\n" becomes plain "x@#".
// Text without a line feed, such as an unterminated last line, gets no separator.
QString SedParser::filterSed(const QString &line, const QString &suffix)
{
    QString result;
    if (line.endsWith(QLatin1Char('\n'))) {
        result = line.chopped(1);
        if (!result.endsWith(s_terminator))
            result += suffix == QLatin1String("ods") ? QStringLiteral(" ") : QStringLiteral("<line-break>");
    } else {
        result = line;
    }
    if (result.contains(s_escapedTerminator))
        result.replace(s_escapedTerminator, s_terminator);
    return result;
}

// "@1_2NAME%F/abc@#" gives key "@1_2NAME", format "F", value "abc" and position 1. The key keeps
// its '@', and lookups elsewhere rely on that. On false the record is left untouched.
bool SedParser::parseRecord(const QString &text, Record *record)
{
    // '@' key '%' format '/' value "@#": the key and format stop at the first '%' and '/'.
    if (!text.startsWith(QLatin1Char('@')) || !text.endsWith(s_terminator))
        return false;
    const int percent = int(text.indexOf(QLatin1Char('%'), 1));
    if (percent < 2)
        return false;
    for (int i = 1; i < percent; ++i) {
        if (!isNameChar(text.at(i)))
            return false;
    }
    const int slash = int(text.indexOf(QLatin1Char('/'), percent + 1));
    if (slash < 0)
        return false;
    const int secondPercent = int(text.indexOf(QLatin1Char('%'), percent + 1));
    if (secondPercent >= 0 && secondPercent < slash)
        return false;
    if (text.size() < slash + 1 + s_terminator.size())
        return false;

    record->key = text.left(percent);
    record->format = text.mid(percent + 1, slash - percent - 1);
    record->value = text.mid(slash + 1, text.size() - slash - 1 - s_terminator.size());
    // The level path's first number; a key of digits only leaves its last digit to the name.
    int digits = digitRun(text, 1);
    // "@12%/x@#" has only digits in its key, so the 2 counts as the name and the position is 1.
    // "@5%/x@#" leaves no digits at all, which yields 0 and makes it a header record.
    if (digits == percent - 1)
        --digits;
    record->position = toPositionNumber(QStringView(text).mid(1, digits));
    return true;
}

// A record that was handed back comes first and is not filtered again. At the end of the file an
// unfinished record is still returned with true; parseRecord is what rejects it.
bool SedParser::nextRecord(bool headerLines, const QString &suffix, QString *text)
{
    if (!m_pendingRecord.isEmpty()) {
        *text = m_pendingRecord;
        m_pendingRecord.clear();
        return true;
    }
    if (!m_sedFile.isOpen() || m_sedFile.atEnd())
        return false;
    // A spreadsheet header keeps the line feeds of a value (cells show them); elsewhere the
    // filtered lines are joined as they are.
    const bool keepLineFeeds = headerLines && suffix == QLatin1String("ods");
    QString record;
    bool first = true;
    while (!m_sedFile.atEnd()) {
        if (!first && keepLineFeeds)
            record += QLatin1Char('\n');
        first = false;
        // Earlier text is known to hold no terminator, so the search covers just the new piece and
        // the character before it.
        const qsizetype from = std::max<qsizetype>(0, record.size() - 1);
        record += filterSed(QString::fromUtf8(m_sedFile.readLine()), suffix);
        if (record.indexOf(s_terminator, from) >= 0)
            break;
    }
    *text = record;
    return true;
}

bool SedParser::readKopfFromSed(const QString &suffix)
{
    QString text;
    Record record;
    while (nextRecord(true, suffix, &text)) {
        if (!parseRecord(text, &record))
            continue;
        if (record.position > 0) {
            // Collected as a header record: the line feeds only a header value gets come out
            // again, so the position reads its value as every other position value.
            text.remove(QLatin1Char('\n'));
            m_pendingRecord = text;
            break;
        }
        m_headerValues.insert(record.key, record.value);
    }
    return !m_headerValues.isEmpty();
}

// Loads one position group per call, with m_currentPosition carried over between calls. For
// records at positions 1, 1, 2, 0 the first call collects both records of 1 and hands back the 2,
// the second collects the 2 and hands back the 0, and the third meets the 0 again and returns
// false. Gaps in the numbering are accepted, but a lower number than the current one is ignored.
bool SedParser::readPosFromSed(const QString &suffix)
{
    m_positionValues.clear();
    bool started = false;
    QString text;
    Record record;
    while (nextRecord(false, suffix, &text)) {
        if (!parseRecord(text, &record))
            continue;
        if (record.position == 0 && m_currentPosition > 0) {
            m_pendingRecord = text; // the footer
            break;
        }
        // Formats are stored before the group checks and are not cleared with the values, so they
        // accumulate over the groups and include that of a record about to be handed back.
        if (!record.format.isEmpty())
            m_positionFormats.insert(record.key, record.format);
        if (m_currentPosition < record.position) {
            if (started) {
                m_pendingRecord = text; // opens the next group
                break;
            }
            m_currentPosition = record.position;
            m_positionValues.insert(record.key, record.value);
            started = true;
        } else if (started && record.position == m_currentPosition) {
            m_positionValues.insert(record.key, record.value);
        }
        // Anything else is a header record before the first position or a position out of order.
    }
    return !m_positionValues.isEmpty();
}

// Returns the highest index directly below the given path, not the number of entries. With
// "@1_2_3NAME" and "@1_2_7_1NAME" loaded, count(1, 2, 0, 0) uses the prefix "@1_2_" and returns 7,
// even though 4 to 6 are absent. The deepest argument above zero sets the path length, and a path
// without matches gives 0.
int SedParser::count(int p1, int p2, int p3, int p4) const
{
    QStringList numbers;
    if (p4 > 0)
        numbers = {QString::number(p1), QString::number(p2), QString::number(p3), QString::number(p4)};
    else if (p3 > 0)
        numbers = {QString::number(p1), QString::number(p2), QString::number(p3)};
    else if (p2 > 0)
        numbers = {QString::number(p1), QString::number(p2)};
    else if (p1 > 0)
        numbers = {QString::number(p1)};
    const QString prefix = QLatin1Char('@') + numbers.join(QLatin1Char('_')) + QLatin1Char('_');

    int highest = 0;
    for (auto it = m_positionValues.cbegin(); it != m_positionValues.cend(); ++it) {
        const QString &key = it.key();
        if (!key.startsWith(prefix))
            continue;
        // The next index, any deeper indexes, then a name that begins with a letter.
        const int indexStart = int(prefix.size());
        const int indexDigits = digitRun(key, indexStart);
        if (indexDigits == 0)
            continue;
        int at = indexStart + indexDigits;
        // Steps over deeper indexes so that a key carried only by a sub-level still proves its
        // parent index: in "@1_2_7_1NAME" it moves from behind the 7 to the N.
        while (at + 1 < key.size() && key.at(at) == QLatin1Char('_') && isAsciiDigit(key.at(at + 1)))
            at += 1 + digitRun(key, at + 1);
        if (at >= key.size() || key.at(at) < QLatin1Char('A') || key.at(at) > QLatin1Char('Z'))
            continue;
        highest = std::max(highest, toPositionNumber(QStringView(key).mid(indexStart, indexDigits)));
    }
    return highest;
}

// " 1.234,50" and "-0,5" pass; "12" fails for want of the sign column, " 05" for its leading zero
// and " 12.34" because its group has two digits.
bool SedParser::isNumber(const QString &text)
{
    // A sign column, then "0" or a number without a leading zero whose first one to three
    // digits are followed by groups of three, each with or without a '.' in front; an optional
    // decimal part ',' + digits; trailing blanks.
    const int size = int(text.size());
    if (size < 2 || (text.at(0) != QLatin1Char(' ') && text.at(0) != QLatin1Char('-')))
        return false;
    int at = 1;
    if (text.at(at) == QLatin1Char('0')) {
        ++at;
    } else if (isAsciiDigit(text.at(at))) {
        const int leading = digitRun(text, at);
        at += leading;
        while (at < size && text.at(at) == QLatin1Char('.')) {
            const int group = digitRun(text, at + 1);
            if (group == 0 || group % 3 != 0)
                return false;
            at += 1 + group;
        }
    } else {
        return false;
    }
    if (at < size && text.at(at) == QLatin1Char(',')) {
        const int decimals = digitRun(text, at + 1);
        if (decimals == 0)
            return false;
        at += 1 + decimals;
    }
    while (at < size && text.at(at) == QLatin1Char(' '))
        ++at;
    return at == size;
}

// Returns "image/png" followed by one value per draw:image child, empty where the current group
// has no such key. The level path goes in behind the '@', so "@IMG" with path "1_2" is looked up
// as "@1_2IMG".
QStringList SedParser::erseteImage(QDomNode frameNode, const QString &levelPath) const
{
    QStringList result{QStringLiteral("image/png")};
    QList<QDomElement> images;
    for (QDomNode child = frameNode.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isElement() || child.nodeName() != QLatin1String("draw:image"))
            continue;
        QDomElement image = child.toElement();
        QString key = image.attribute(QStringLiteral("xlink:href"));
        key.replace(QLatin1Char('@'), QLatin1Char('@') + levelPath);
        result.append(m_positionValues.value(key));
        images.append(image);
    }
    // Without a picture the frame keeps its template reference: "Pictures/" alone names none.
    const QString first = result.value(1);
    if (!first.isEmpty()) {
        const QString reference = QStringLiteral("Pictures/") + first.section(QLatin1Char('/'), -1);
        // All images of the frame get the first picture's file name, so "dir/a.png" becomes
        // "Pictures/a.png". QDomElement copies share their node, which is why this changes the
        // document itself.
        for (QDomElement &image : images)
            image.setAttribute(QStringLiteral("xlink:href"), reference);
    }
    return result;
}

// Uses its own QFile, so the read position of m_sedFile and a record waiting in m_pendingRecord
// stay as they are.
void SedParser::readFile()
{
    QFile file(m_directory + QLatin1Char('/') + m_fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Logger::instance()->log(3, QStringLiteral("Failed to open SED File."));
        return;
    }
    Record record;
    while (!file.atEnd()) {
        const QString line = filterSed(QString::fromUtf8(file.readLine()), QStringLiteral("ods"));
        // One line may hold several records. split drops the terminator that parseRecord demands,
        // so it is put back; the empty piece after a final "@#" turns into a bare "@#" and is
        // rejected for having no key.
        for (const QString &part : line.split(s_terminator)) {
            if (parseRecord(part + s_terminator, &record))
                setValue(record.key, record.value);
        }
    }
}

void SedParser::setValue(const QString &key, const QString &value)
{
    m_flatValues.insert(key, value);
}

// The key includes its leading '@'. Values read by readKopfFromSed or readPosFromSed are not found
// here.
bool SedParser::itemExists(const QString &key) const
{
    return m_flatValues.contains(key);
}
