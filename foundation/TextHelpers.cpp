/*
 * Cleans text for database fields and the clipboard, and maps colour names to colours. Field text
 * first loses control and invisible characters; the stored database locale then decides between
 * dropping what a UTF-8 database may reject and, on request, replacing what Latin-1 cannot hold.
 * The locale is shared between threads behind a mutex.
 */
#include "TextHelpers.h"

#include <QMimeData>
#include <QMutexLocker>

// Judges the part after the last dot, without an "@" suffix: "de_CH.UTF-8@euro" gives "UTF-8" and
// true. Without a dot, lastIndexOf() returns -1 and the whole name is judged, so "utf8" is true
// but "UTF-8" is false.
bool isUtf8Locale(const QString &locale)
{
    const qsizetype dot = locale.lastIndexOf(QLatin1Char('.'));
    QString codeSet = locale.mid(dot + 1);
    const qsizetype at = codeSet.indexOf(QLatin1Char('@'));
    if (at >= 0)
        codeSet.truncate(at);
    // The hyphenated form counts in a locale name only: a bare "UTF-8" is the session's name
    // before the program announced its locale, and such a program still gets Latin-1. In any
    // case, so that every connection road agrees.
    return codeSet.compare(QLatin1String("utf8"), Qt::CaseInsensitive) == 0
        || (dot >= 0 && codeSet.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0)
        || codeSet == QLatin1String("57372");
}

namespace {

// Replacement of one character from 256 up; null when it has no ASCII look-alike.
const char *latin1Replacement(char16_t c)
{
    // U+200B, just past this range, has no width and is not turned into a space.
    if ((c >= 0x2002 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000)
        return " ";
    if ((c >= 0x2010 && c <= 0x2015) || c == 0x2212)
        return "-";
    if ((c >= 0x2018 && c <= 0x201B) || c == 0x2032 || c == 0x2035)
        return "'";
    if ((c >= 0x201C && c <= 0x201F) || c == 0x2033 || c == 0x2036)
        return "\"";
    switch (c) {
    case 0x2022: case 0x2023: case 0x2043: case 0x2219: case 0x25CF: case 0x25E6:
        return "*";
    case 0x2026:
        return "...";
    case 0x2039:
        return "<";
    case 0x203A:
        return ">";
    case 0x20AC:
        return "EUR";
    case 0x2122:
        return "(TM)";
    default:
        return nullptr;
    }
}

// Characters a UTF-8 database of the server may still reject: anything the character
// tables do not know or added after Unicode 3.0, private use, surrogates, non-characters.
bool rejectedByUtf8Database(QChar c)
{
    // Works on single UTF-16 units, so both halves of a character beyond U+FFFF are rejected and
    // it disappears as a whole.
    const char16_t u = c.unicode();
    if (c.isSurrogate())
        return true;
    if ((u >= 0xFDD0 && u <= 0xFDEF) || u == 0xFFFE || u == 0xFFFF)
        return true;
    if (c.category() == QChar::Other_PrivateUse)
        return true;
    const QChar::UnicodeVersion version = c.unicodeVersion();
    return version == QChar::Unicode_Unassigned || version > QChar::Unicode_3_0;
}

} // namespace

// The result can be longer than the input: one U+20AC becomes the three letters "EUR". Any length
// limit therefore has to be applied to the result.
QString asciiForLatin1(const QString &text)
{
    bool plain = true;
    for (QChar c : text) {
        if (c.unicode() >= 256) {
            plain = false;
            break;
        }
    }
    if (plain)
        return text;

    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 256) {
            out.append(c);
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // Skipping the low half gives one question mark per character instead of two. A half
            // without its partner falls through to the last branch and becomes one as well.
            out.append(QLatin1Char('?'));
            ++i;
        } else if (const char *r = latin1Replacement(c.unicode())) {
            out.append(QLatin1String(r));
        } else {
            out.append(QLatin1Char('?'));
        }
    }
    return out;
}

namespace TESK {

QString m_dblocale;
QMutex s_dbLocaleMutex;

void setDBLocale(QString locale)
{
    QMutexLocker lock(&s_dbLocaleMutex);
    m_dblocale = locale;
}

// Returns a copy made under the lock, so the caller can use it while another thread sets a new
// locale.
QString getDBLocale()
{
    QMutexLocker lock(&s_dbLocaleMutex);
    return m_dblocale;
}

// Removes what no field should hold, then adapts the rest to the database. With a UTF-8 locale
// latin1Fallback has no effect; with any other locale and no fallback, characters from 256 up stay
// in the text.
QString sanitizeFieldText(const QString &text, bool latin1Fallback, bool lineBreaksAsNewline)
{
    if (text.isEmpty())
        return text;

    const QChar lineBreak = lineBreaksAsNewline ? QLatin1Char('\n') : QLatin1Char(' ');
    QString clean;
    clean.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        // Tested before the control range below, which would drop these three. They are kept as
        // they are, whatever lineBreaksAsNewline says.
        if (u == '\n' || u == '\r' || u == '\t') {
            clean.append(c);
        } else if (u == 0x0B || u == 0x0C || u == 0x2028 || u == 0x2029) {
            // Vertical tab and form feed are also below 32, so they must be turned into a break
            // before that range is dropped.
            clean.append(lineBreak);
        } else if (u < 32 || (u >= 127 && u <= 159) || (u >= 0x200B && u <= 0x200F)
                   || u == 0xFEFF || u >= 0xFFFD) {
            // control characters, invisible marks and replacement/non-characters: dropped
        } else if (c.isHighSurrogate()) {
            // Copies a pair whole, moving past its low half; a high half without a partner is
            // dropped.
            if (i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                clean.append(c);
                clean.append(text.at(++i));
            }
        } else if (c.isLowSurrogate()) {
            // a low half without its high half
        } else {
            clean.append(c);
        }
    }

    if (isUtf8Locale(getDBLocale())) {
        QString out;
        out.reserve(clean.size());
        for (QChar c : std::as_const(clean)) {
            if (!rejectedByUtf8Database(c))
                out.append(c);
        }
        return out;
    }
    return latin1Fallback ? asciiForLatin1(clean) : clean;
}

// Carries over plain text only, so formatted text and images stay behind. Passes no Latin-1
// fallback, and special line separators become newlines. Null when there is no text; otherwise the
// caller owns the new object.
QMimeData *sanitizedMimeData(const QMimeData *source)
{
    if (!source || !source->hasText())
        return nullptr;
    auto *data = new QMimeData;
    data->setText(sanitizeFieldText(source->text(), false, true));
    return data;
}

// Names are matched exactly and in lower case; an unknown name gives a transparent colour, not an
// invalid one.
QColor getBriselColor(QString name)
{
    if (name == QLatin1String("yellow"))
        return QColor(255, 236, 139);
    if (name == QLatin1String("beige"))
        return QColor(250, 250, 210);
    if (name == QLatin1String("red"))
        return QColor(255, 12, 128);
    if (name == QLatin1String("green"))
        return QColor(148, 189, 94);
    if (name == QLatin1String("orange"))
        return QColor(255, 204, 153);
    if (name == QLatin1String("cyan"))
        return QColor(224, 255, 255);
    return QColor(Qt::transparent);
}

} // namespace TESK
