/*
 * Damages an envelope in one to three random steps, each working on the result of the step before.
 * The steps treat the text as bytes and find their targets by pattern or search, not with an XML
 * parser, since earlier steps may have left it malformed. A step that finds no target returns the
 * text unchanged, so the result can equal the input. All choices come from one generator, which
 * makes the order of the draws part of what a seed stands for.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>
#include <QRegularExpressionMatch>

// Deterministic mutations of well-formed envelopes: truncations, dropped or garbled attributes,
// unknown tags, deep nests, raw characters. The same seed gives the same mutations.
class EnvelopeMutator
{
public:
    explicit EnvelopeMutator(quint32 seed) : m_random(seed) {}

    QByteArray mutate(QByteArray text)
    {
        const int rounds = 1 + int(m_random.bounded(3));
        for (int i = 0; i < rounds; ++i) {
            // Draws 0 to 9: garbling an attribute has two of the ten numbers and so comes up twice
            // as often as each other step; 9 falls to the default.
            switch (m_random.bounded(10)) {
            case 0: text = truncate(text); break;
            case 1: text = dropAttribute(text); break;
            case 2:
            case 3: text = garbleAttribute(text); break;
            case 4: text = insertUnknownTag(text); break;
            case 5: text = changeTagCase(text); break;
            case 6: text = nestDeeply(text); break;
            case 7: text = duplicateCommand(text); break;
            case 8: text = insertRawCharacters(text); break;
            default: text = dropClosingTag(text); break;
            }
        }
        return text;
    }

private:
    // The offset is below the size, so truncate() takes at least the last byte off a text that is
    // not empty.
    int position(const QByteArray &text) { return text.isEmpty() ? 0 : int(m_random.bounded(text.size())); }

    // Start offsets of every match, so one can be picked at random.
    QList<QRegularExpressionMatch> matches(const QByteArray &text, const QRegularExpression &pattern)
    {
        QList<QRegularExpressionMatch> result;
        // Latin-1 turns each byte into exactly one character, so the match offsets are also byte
        // offsets into the text. Decoding as UTF-8 would shift them after the first multi-byte
        // character.
        auto it = pattern.globalMatch(QString::fromLatin1(text));
        while (it.hasNext())
            result.append(it.next());
        return result;
    }

    QByteArray truncate(const QByteArray &text) { return text.left(position(text)); }

    QByteArray dropAttribute(QByteArray text)
    {
        static const QRegularExpression attribute(QStringLiteral(" [A-Z_]+=\"[^\"]*\""));
        const auto found = matches(text, attribute);
        if (found.isEmpty())
            return text;
        const auto &match = found.at(int(m_random.bounded(found.size())));
        return text.remove(match.capturedStart(), match.capturedLength());
    }

    QByteArray garbleAttribute(QByteArray text)
    {
        static const QRegularExpression value(QStringLiteral("=\"([^\"]*)\""));
        // Includes the edges of a 32-bit int: 2147483648 is one above the largest value,
        // -2147483648 is the smallest. Only the part between the quotes is replaced.
        static const QList<QByteArray> garbage{"",       "-1",     "2147483648", "-2147483648", "99999999999999",
                                               "abc",    " 7 ",    "0x10",       "1e3",         "&",
                                               "<",      "\x01\x02", "&#1;",     "&#xFFFE;",    "\xC3(",
                                               "true",   "1,,2,",  "\xEF\xBF\xBF", "..//..",    "%s%n"};
        const auto found = matches(text, value);
        if (found.isEmpty())
            return text;
        const auto &match = found.at(int(m_random.bounded(found.size())));
        return text.replace(match.capturedStart(1), match.capturedLength(1),
                            garbage.at(int(m_random.bounded(garbage.size()))));
    }

    QByteArray insertUnknownTag(QByteArray text)
    {
        static const QList<QByteArray> tags{"<ZZUNKNOWN A=\"1\"/>", "<menu/>", "<FIELD/>", "<ROWS><ROW/></ROWS>",
                                            "<VS><V/></VS>",        "<EVENTS><ONKEY_EVENT/></EVENTS>",
                                            "<FRONTCALL/>",         "<OPENMENU><MENUCOMMAND TEXT=\"x\"/></OPENMENU>"};
        // Searching for the next ">" normally puts the new element behind a tag instead of in the
        // middle of one.
        const qsizetype at = text.indexOf('>', position(text));
        if (at < 0)
            return text;
        return text.insert(at + 1, tags.at(int(m_random.bounded(tags.size()))));
    }

    QByteArray changeTagCase(QByteArray text)
    {
        // Opening and closing tags are separate matches, so <MENU> can become <menu> while its
        // </MENU> stays as it was. Capture 2 leaves out the slash.
        static const QRegularExpression tag(QStringLiteral("<(/?)([A-Z_]+)"));
        const auto found = matches(text, tag);
        if (found.isEmpty())
            return text;
        const auto &match = found.at(int(m_random.bounded(found.size())));
        return text.replace(match.capturedStart(2), match.capturedLength(2),
                            match.captured(2).toLower().toLatin1());
    }

    QByteArray nestDeeply(QByteArray text)
    {
        static const QList<QByteArray> wrappers{"MENU", "EVENTS", "INPUT", "X", "CONSTRUCT", "VS"};
        const qsizetype commands = text.indexOf("<COMMANDS>");
        if (commands < 0)
            return text;
        const QByteArray wrapper = wrappers.at(int(m_random.bounded(wrappers.size())));
        // Between 20 and 319 levels. Two levels of X would give <X ID="0"><X ID="1">...</X></X>.
        const int depth = 20 + int(m_random.bounded(300));
        QByteArray open;
        QByteArray close;
        for (int i = 0; i < depth; ++i) {
            open += '<' + wrapper + " ID=\"" + QByteArray::number(i) + "\">";
            close.prepend("</" + wrapper + '>');
        }
        // 10 is the length of "<COMMANDS>", so the nest goes inside that element and the envelope
        // around it is kept.
        const qsizetype start = commands + 10;
        const qsizetype end = text.indexOf("</COMMANDS>", start);
        if (end < 0)
            return text;
        // The nest holds a real command at its bottom.
        const QByteArray inner = text.mid(start, end - start);
        return text.left(start) + open + inner + close + text.mid(end);
    }

    QByteArray duplicateCommand(QByteArray text)
    {
        const qsizetype start = text.indexOf("<COMMANDS>");
        const qsizetype end = text.indexOf("</COMMANDS>");
        // The second test also catches a missing closing tag, where end is -1.
        if (start < 0 || end < start)
            return text;
        // <COMMANDS><A/></COMMANDS> becomes <COMMANDS><A/><A/></COMMANDS>, with any IDs in the
        // body now present twice.
        const QByteArray body = text.mid(start + 10, end - start - 10);
        return text.insert(end, body);
    }

    QByteArray insertRawCharacters(QByteArray text)
    {
        static const QList<QByteArray> raw{"&", "<", ">", "\x00", "\x07", "&#0;", "&bogus;", "\"", "]]>", "\xFF"};
        const QByteArray piece = raw.at(int(m_random.bounded(raw.size())));
        // The list entry "\x00" ends at its own first byte when read as a C string and arrives
        // empty, so an empty piece stands for a single NUL byte. The piece is drawn in a statement
        // of its own, which fixes the order of the two draws.
        return text.insert(position(text), piece.isEmpty() ? QByteArray(1, '\0') : piece);
    }

    QByteArray dropClosingTag(QByteArray text)
    {
        // Takes lower case too, so tags from changeTagCase() or insertUnknownTag() can also lose
        // their end.
        static const QRegularExpression closing(QStringLiteral("</[A-Za-z_]+>"));
        const auto found = matches(text, closing);
        if (found.isEmpty())
            return text;
        const auto &match = found.at(int(m_random.bounded(found.size())));
        return text.remove(match.capturedStart(), match.capturedLength());
    }

    // Moves on with every draw, and the text's size and matches set the bounds. Repeating the n-th
    // mutation therefore takes the same seed and the same inputs before it.
    QRandomGenerator m_random;
};
