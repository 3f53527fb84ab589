#include "HelpPage.h"

#include "Settings.h"
#include "ThemeColors.h"

#include <QDate>
#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

namespace HelpPage {

namespace {

struct Step
{
    QRegularExpression pattern;
    QString replacement;
    // What a match needs: a line that starts with it (in line mode) or the character anywhere.
    QChar needs;
};

Step step(const char *pattern, const char *replacement, bool lineMode)
{
    QRegularExpression expression(QString::fromLatin1(pattern), lineMode ? QRegularExpression::MultilineOption
                                                                          : QRegularExpression::NoPatternOption);
    expression.optimize();
    // The first literal after the line start, or the link's "]".
    const QChar needs = QLatin1Char(lineMode ? pattern[pattern[1] == '\\' ? 2 : 1] : ']');
    return {expression, QString::fromLatin1(replacement), needs};
}

bool anyLineStartsWith(const QString &text, QChar c)
{
    for (qsizetype at = 0; at < text.size();) {
        if (text.at(at) == c)
            return true;
        const qsizetype feed = text.indexOf(QLatin1Char('\n'), at);
        if (feed < 0)
            return false;
        at = feed + 1;
    }
    return false;
}

// What the Markdown holds that a later step looks for, found in one pass over the Markdown and
// not over the text after the emphasis and code runs, which can be four times as long. No step
// adds a line feed, backtick, bracket, bar, "<li>" (but the item steps) or "<p>", nor brings
// two line feeds together: what it puts in is a tag, which holds none of them and begins with
// "<". A line that a step makes begin otherwise begins with "<" or with the quote after a
// link's address. So what the Markdown lacks, the text lacks after every step.
struct Survey
{
    quint64 lineStarts[2] = {0, 0}; // the ASCII characters that begin a line
    bool lineFeed = false;
    bool backtick = false;
    bool bracket = false;
    bool bar = false;
    bool blankLine = false; // "\n\n"
    bool listItem = false; // "<li>"
    bool paragraph = false; // "<p>"

    bool startsLine(QChar c) const
    {
        return c.unicode() < 128 && (lineStarts[c.unicode() >> 6] >> (c.unicode() & 63) & 1) != 0;
    }
};

Survey survey(const QString &text)
{
    Survey s;
    const char16_t *const begin = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *const end = begin + text.size();
    const auto startsLine = [&s](char16_t c) {
        if (c < 128)
            s.lineStarts[c >> 6] |= quint64(1) << (c & 63);
    };
    if (begin < end)
        startsLine(*begin);
    for (const char16_t *p = begin; p < end; ++p) {
        switch (*p) {
        case u'\n':
            s.lineFeed = true;
            if (p + 1 < end) {
                startsLine(p[1]);
                s.blankLine = s.blankLine || p[1] == u'\n';
            }
            break;
        case u'`':
            s.backtick = true;
            break;
        case u']':
            s.bracket = true;
            break;
        case u'|':
            s.bar = true;
            break;
        case u'<':
            if (end - p >= 4 && p[1] == u'l' && p[2] == u'i' && p[3] == u'>')
                s.listItem = true;
            else if (end - p >= 3 && p[1] == u'p' && p[2] == u'>')
                s.paragraph = true;
            break;
        default:
            break;
        }
    }
    return s;
}

// A step over a text it cannot match is skipped: each pass of a pattern costs the whole text,
// which the emphasis and code steps can make four times as long as the page. True when it ran.
bool apply(QString &text, const Step &s, const Survey &markdown)
{
    const bool lineMode = s.pattern.patternOptions().testFlag(QRegularExpression::MultilineOption);
    // A text without line feeds is one line.
    const auto startsLine = [&] {
        return markdown.lineFeed ? anyLineStartsWith(text, s.needs) : text.startsWith(s.needs);
    };
    if (!(lineMode ? markdown.startsLine(s.needs) && startsLine() : markdown.bracket && text.contains(s.needs)))
        return false;
    text.replace(s.pattern, s.replacement);
    return true;
}

// The headings, in this order; then the emphasis and code runs, then links and items (emphasis
// runs before code and lists on purpose: pages were written against exactly this order).
const QList<Step> &headingSteps()
{
    static const QList<Step> steps = {
        step("^###### (.+)$", "<h6>\\1</h6>", true),
        step("^##### (.+)$", "<h5>\\1</h5>", true),
        step("^#### (.+)$", "<h4>\\1</h4>", true),
        step("^### (.+)$", "<h3>\\1</h3>", true),
        step("^## (.+)$", "<h2>\\1</h2>", true),
        step("^# (.+)$", "<h1>\\1</h1>", true),
    };
    return steps;
}

const QList<Step> &linkAndItemSteps()
{
    static const QList<Step> steps = {
        step("\\[([^\\]]+)\\]\\(([^\\)]+)\\)", "<a href=\"\\2\">\\1</a>", false),
        step("^- (.+)$", "<li>\\1</li>", true),
        step("^\\* (.+)$", "<li>\\1</li>", true),
    };
    return steps;
}

// A text put together from pieces, written into a string sized once for the most it can hold:
// a page of runs is tens of thousands of pieces, each an append with its checks otherwise.
class Pieces
{
public:
    explicit Pieces(qsizetype most)
    {
        text.resize(most);
        end = text.data();
    }

    void add(QStringView piece)
    {
        const qsizetype used = end - text.constData();
        if (piece.size() > text.size() - used) {
            // Never with the most the caller names; a bound gone wrong costs a copy, not memory.
            text.resize(2 * (used + piece.size()));
            end = text.data() + used;
        }
        end = std::copy(piece.begin(), piece.end(), end);
    }

    QString take()
    {
        text.truncate(end - text.constData());
        return std::move(text);
    }

private:
    QString text;
    QChar *end = nullptr;
};

// The most a text can become when runs of at least `shortest` characters between two markers
// get their tags: each run takes two markers and something between.
qsizetype mostAfterRuns(qsizetype size, qsizetype marker, qsizetype shortest, qsizetype tags)
{
    return size + size / (2 * marker + shortest) * std::max<qsizetype>(0, tags - 2 * marker);
}

// The next `c` at or after `from`, followed by `then` unless that is null. The next few
// characters are looked at one by one, then blocks of them without a branch per character: the
// markers of a page of runs lie a few characters apart, and a call of the whole-text search for
// each cost more than the search. A single character far away is left to that search.
qsizetype nextIndexOf(const QString &text, QChar c, QChar then, qsizetype from)
{
    const char16_t *const units = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    const char16_t first = c.unicode();
    const char16_t second = then.unicode();
    const auto isAt = [units, size, first, second](qsizetype at) {
        return units[at] == first && (second == 0 || (at + 1 < size && units[at + 1] == second));
    };
    constexpr qsizetype block = 16;
    qsizetype at = from;
    for (const qsizetype end = std::min(size, from + block / 2); at < end; ++at) {
        if (isAt(at))
            return at;
    }
    const qsizetype near = second == 0 ? std::min(size, at + 2 * block) : size;
    for (; at + block < near; at += block) {
        unsigned any = 0;
        if (second == 0) {
            for (qsizetype i = 0; i < block; ++i)
                any |= unsigned(units[at + i] == first);
        } else {
            for (qsizetype i = 0; i < block; ++i)
                any |= unsigned(units[at + i] == first) & unsigned(units[at + i + 1] == second);
        }
        if (any != 0)
            break;
    }
    for (const qsizetype end = std::min(near, at + block); at < end; ++at) {
        if (isAt(at))
            return at;
    }
    return second == 0 && at < size ? text.indexOf(c, at) : -1;
}

// Every run "marker, at least `shortest` characters, marker" taken left to right, each as short
// as it can be, inside one line unless `acrossLines`; what "\*(.+?)\*" or "```([\s\S]*?)```"
// find. Found in one pass: the pattern tries each marker of a line that holds no closing one
// against the rest of the line, so a line of 100 KB of markers took its square. The closing
// marker of a start is the first one far enough after it; a line feed before it fails every
// start up to that line feed, and without a closing marker no later start has one either. For
// one step alone, as the fences are, this pass over the text costs less than the list of marker
// characters that several steps share (below).
QString replaceMarkerRuns(const QString &text, QLatin1String marker, qsizetype shortest, bool acrossLines,
                          QStringView open, QStringView close)
{
    // Found by its first two characters: a marker has at most three.
    const QChar *const chars = text.constData();
    const qsizetype size = text.size();
    const auto isMarkerAt = [chars, size, marker](qsizetype at) {
        if (at + marker.size() > size)
            return false;
        for (qsizetype i = 0; i < marker.size(); ++i) {
            if (chars[at + i] != QLatin1Char(marker.at(i)))
                return false;
        }
        return true;
    };
    const QChar first = QLatin1Char(marker.front());
    const QChar second = marker.size() > 1 ? QLatin1Char(marker.at(1)) : QChar();
    const auto find = [&text, first, second, &isMarkerAt](qsizetype from) {
        for (qsizetype at = nextIndexOf(text, first, second, from); at >= 0;
             at = nextIndexOf(text, first, second, at + 1)) {
            if (isMarkerAt(at))
                return at;
        }
        return qsizetype(-1);
    };
    qsizetype at = find(0);
    if (at < 0)
        return text;
    Pieces out(mostAfterRuns(size, marker.size(), shortest, open.size() + close.size()));
    qsizetype copied = 0;
    qsizetype closing = -1;
    qsizetype lineFeed = -1;
    while (at >= 0) {
        const qsizetype inner = at + marker.size();
        if (closing < inner + shortest)
            closing = find(inner + shortest);
        if (closing < 0)
            break;
        if (!acrossLines) {
            if (lineFeed < inner) {
                lineFeed = text.indexOf(QLatin1Char('\n'), inner);
                if (lineFeed < 0)
                    lineFeed = text.size();
            }
            if (lineFeed < closing) {
                at = find(lineFeed + 1);
                continue;
            }
        }
        out.add(QStringView(text).mid(copied, at - copied));
        out.add(open);
        out.add(QStringView(text).mid(inner, closing - inner));
        out.add(close);
        copied = closing + marker.size();
        at = find(copied);
    }
    if (copied == 0)
        return text;
    out.add(QStringView(text).mid(copied));
    return out.take();
}

// One step of runs: its marker is this many marker characters side by side.
struct RunStep
{
    qsizetype marker;
    QStringView open;
    QStringView close;
};

// A tag of a step padded to a fixed size: written by a copy of that size, which the compiler
// does in place, where a copy of its own size is a call for each of the page's many tags.
constexpr qsizetype paddedTag = 16;
class Tag
{
public:
    explicit Tag(QStringView tag)
        : text(tag)
    {
        std::fill(std::begin(units), std::end(units), u' ');
        for (qsizetype i = 0; i < std::min(tag.size(), paddedTag); ++i)
            units[i] = tag[i].unicode();
    }

    // Writes the tag at `into`, which has room for the padded size; returns the tag's end.
    QChar *write(QChar *into) const
    {
        if (text.size() > paddedTag)
            return std::copy(text.begin(), text.end(), into);
        std::memcpy(static_cast<void *>(into), units, sizeof units);
        return into + text.size();
    }

private:
    QStringView text;
    char16_t units[paddedTag];
};

// The steps' runs "marker, at least `shortest` characters, marker", step by step over the text
// the step before left, each run taken left to right and as short as it can be, inside one line
// unless `acrossLines`; what "\*\*\*(.+?)\*\*\*", "\*\*(.+?)\*\*" and "\*(.+?)\*" find in this
// order. The pattern tries each marker of a line that holds no closing one
// against the rest of the line, so a line of 100 KB of markers took its square; and each step
// over the text before it read up to four times the page. A step's tags hold no marker character
// and stand where its markers stood: a later step sees the marker characters left in the same
// order on the same lines, two of them side by side only where they were, and something between
// two of them only where something was (which is all a run of at least one character asks of
// what lies between its markers). So every step is taken over the marker characters of
// the text itself, and the text written once. The closing marker of a start is the first one far
// enough after it; a line feed before it fails every start up to that line feed, and without a
// closing marker no later start has one either.
// The positions of the marker characters are listed as `Position` and the markers taken as
// `Mark`: four bytes each for every page that fits, which halves the scratch of a page of markers.
template <typename Position, typename Mark>
QString replaceRunsListed(const QString &text, QChar markerChar, qsizetype shortest, bool acrossLines,
                          std::initializer_list<RunStep> steps)
{
    const qsizetype first = text.indexOf(markerChar);
    if (first < 0)
        return text;
    const char16_t *const units = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    const char16_t wanted = markerChar.unicode();
    // The marker characters, counted a block at a time, which the compiler does without a
    // branch per character.
    constexpr qsizetype block = 16;
    size_t characters = 0;
    qsizetype at = first;
    for (; at + block <= size; at += block) {
        unsigned inBlock = 0;
        for (qsizetype k = 0; k < block; ++k)
            inBlock += unsigned(units[at + k] == wanted);
        characters += inBlock;
    }
    for (; at < size; ++at)
        characters += size_t(units[at] == wanted);
    // The marker characters no step took yet, in order (not cleared first: each is written
    // before it is read). Blocks of characters without one are passed over whole; far apart
    // they are left to the whole-text search.
    // One more than the count: every character of a block is written and only a marker kept.
    std::unique_ptr<Position[]> left(new Position[characters + 1]);
    size_t leftCount = characters;
    size_t found = 0;
    for (at = first; at >= 0 && found < characters;) {
        const qsizetype end = std::min(size, at + block);
        unsigned any = 0;
        for (qsizetype k = at; k < end; ++k)
            any |= unsigned(units[k] == wanted);
        if (any == 0) {
            at = text.indexOf(markerChar, end);
            continue;
        }
        // Without a branch per character: on a page of markers that was most of the pass.
        for (; at < end; ++at) {
            left[found] = Position(at);
            found += size_t(units[at] == wanted);
        }
    }
    // The markers the steps took, in the order they stand in: each its position times eight
    // and the number of its tag, two for each of at most four steps.
    Q_ASSERT(steps.size() <= 4);
    std::vector<Mark> marks;
    std::vector<Mark> took;
    std::vector<Tag> tags;
    std::vector<qsizetype> tagMarker;
    qsizetype grows = 0;
    for (const RunStep &step : steps) {
        const qsizetype marker = step.marker;
        // A step whose marker is longer than every row of the marker characters left finds none.
        bool row = false;
        for (size_t j = 0; !row && j + size_t(marker) <= leftCount; ++j)
            row = left[j + size_t(marker) - 1] == left[j] + marker - 1;
        if (!row)
            continue;
        const auto open = Mark(tags.size());
        const auto close = open + 1;
        tags.push_back(Tag(step.open));
        tags.push_back(Tag(step.close));
        tagMarker.insert(tagMarker.end(), 2, marker);
        took.clear();
        const size_t n = leftCount;
        const size_t length = size_t(marker);
        took.reserve(n / length);
        const auto isMarker = [&left, n, length](size_t j) {
            if (j + length > n)
                return false;
            for (size_t i = 1; i < length; ++i) {
                if (left[j + i] != left[j] + qsizetype(i))
                    return false;
            }
            return true;
        };
        // The first marker at or after `from`, looked for from the character `j` on: the
        // characters before it stand before `from`. A step never meets a character it took.
        const auto find = [&left, n, &isMarker](qsizetype from, size_t j) {
            while (j < n && left[j] < from)
                ++j;
            while (j < n && !isMarker(j))
                ++j;
            return j;
        };
        // The characters the step leaves move down over those it takes, behind its search.
        size_t kept = 0;
        size_t passed = 0;
        const auto keep = [&left, &kept](size_t from, size_t to) {
            for (size_t j = from; j < to; ++j)
                left[kept++] = left[j];
        };
        size_t at = find(0, 0);
        size_t closing = n;
        qsizetype lineFeed = -1;
        while (at < n) {
            const qsizetype inner = left[at] + marker;
            if (closing >= n || left[closing] < inner + shortest)
                closing = find(inner + shortest, closing >= n ? at + 1 : std::max(closing, at + 1));
            if (closing >= n)
                break;
            if (!acrossLines) {
                if (lineFeed < inner) {
                    lineFeed = text.indexOf(QLatin1Char('\n'), inner);
                    if (lineFeed < 0)
                        lineFeed = size;
                }
                if (lineFeed < left[closing]) {
                    at = find(lineFeed + 1, at + 1);
                    continue;
                }
            }
            took.push_back(Mark(left[at]) * 8 + open);
            took.push_back(Mark(left[closing]) * 8 + close);
            grows += step.open.size() + step.close.size() - 2 * marker;
            keep(passed, at);
            keep(at + length, closing);
            passed = closing + length;
            at = find(left[closing] + marker, passed);
        }
        if (passed == 0)
            continue;
        keep(passed, n);
        leftCount = kept;
        std::vector<Mark> merged;
        merged.reserve(marks.size() + took.size());
        std::merge(marks.begin(), marks.end(), took.begin(), took.end(), std::back_inserter(merged));
        marks.swap(merged);
    }
    if (leftCount == characters)
        return text;
    // Taken only once the steps found something, for what the text becomes; a padded tag (below)
    // may be written whole after the last one. The list is given back first, so that the text
    // takes its place and not the place after it.
    left.reset();
    QString out(size + grows + paddedTag, Qt::Uninitialized);
    const QChar *const chars = text.constData();
    QChar *end = out.data();
    qsizetype copied = 0;
    for (const Mark mark : marks) {
        const auto at = qsizetype(mark / 8);
        const size_t tag = mark % 8;
        if (at > copied)
            end = std::copy(chars + copied, chars + at, end);
        end = tags[tag].write(end);
        copied = at + tagMarker[tag];
    }
    std::copy(chars + copied, chars + size, end);
    // Only now: a padded tag may have been written past the end.
    out.truncate(size + grows);
    return out;
}

QString replaceRuns(const QString &text, QChar markerChar, qsizetype shortest, bool acrossLines,
                    std::initializer_list<RunStep> steps)
{
    // A mark is its position times eight and the number of its tag.
    if (text.size() < qsizetype(std::numeric_limits<quint32>::max() / 8))
        return replaceRunsListed<quint32, quint32>(text, markerChar, shortest, acrossLines, steps);
    return replaceRunsListed<qsizetype, quint64>(text, markerChar, shortest, acrossLines, steps);
}

// Inline code, what "`([^`]+)`" finds: a backtick, the text up to the next one, which must hold
// something. Two backticks in a row are no code; the second may start one.
QString replaceInlineCode(const QString &text)
{
    const QStringView open(u"<code>");
    const QStringView close(u"</code>");
    qsizetype at = text.indexOf(QLatin1Char('`'));
    if (at < 0)
        return text;
    Pieces out(mostAfterRuns(text.size(), 1, 1, open.size() + close.size()));
    qsizetype copied = 0;
    while (at >= 0) {
        const qsizetype closing = nextIndexOf(text, QLatin1Char('`'), QChar(), at + 1);
        if (closing < 0)
            break;
        if (closing == at + 1) {
            at = closing;
            continue;
        }
        out.add(QStringView(text).mid(copied, at - copied));
        out.add(open);
        out.add(QStringView(text).mid(at + 1, closing - at - 1));
        out.add(close);
        copied = closing + 1;
        at = nextIndexOf(text, QLatin1Char('`'), QChar(), copied);
    }
    if (copied == 0)
        return text;
    out.add(QStringView(text).mid(copied));
    return out.take();
}

// Runs of list items become lists: what "((?:<li>.*</li>\n?)+)" finds, found in one pass. The
// pattern tries every "<li>" of a line against the rest of it, so a line of 100 KB of "<li>"
// without an end tag took seconds. A run goes from a "<li>" to the last "</li>" of its line
// (and that line's feed), on as long as the next line starts with "<li>" and has one too.
QString wrapListRuns(const QString &text)
{
    static const QLatin1String open("<li>");
    static const QLatin1String close("</li>");
    // The end of the item run that starts at `at`, -1 when its line holds no "</li>" after it.
    const auto itemEnd = [&text](qsizetype at) -> qsizetype {
        qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), at);
        if (lineEnd < 0)
            lineEnd = text.size();
        const QStringView line = QStringView(text).mid(at, lineEnd - at);
        const qsizetype last = line.lastIndexOf(close);
        if (last < open.size())
            return -1;
        const qsizetype end = at + last + close.size();
        return end < text.size() && text.at(end) == QLatin1Char('\n') ? end + 1 : end;
    };
    if (!text.contains(open))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(open, from); at >= 0; at = text.indexOf(open, from)) {
        qsizetype end = itemEnd(at);
        if (end < 0) {
            // No later "<li>" of this line can end either: on with the next line.
            const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), at);
            if (lineEnd < 0)
                break;
            from = lineEnd + 1;
            continue;
        }
        for (qsizetype next = end; QStringView(text).mid(next).startsWith(open);) {
            next = itemEnd(next);
            if (next < 0)
                break;
            end = next;
        }
        out += QStringView(text).mid(copied, at - copied);
        out += QLatin1String("<ul>");
        out += QStringView(text).mid(at, end - at);
        out += QLatin1String("</ul>");
        copied = from = end;
    }
    out += QStringView(text).mid(copied);
    return out;
}

const QList<Step> &stepsAfterTables()
{
    static const QList<Step> steps = {
        step("^> (.+)$", "<blockquote>\\1</blockquote>", true),
        step("^---+$", "<hr>", true),
    };
    return steps;
}

// One line of the text: [start, end), end at its line feed or at the end of the text.
struct Line
{
    qsizetype start = 0;
    qsizetype end = 0;
    bool hasLineFeed = false;
};

Line lineAt(const QString &text, qsizetype start)
{
    qsizetype end = text.indexOf(QLatin1Char('\n'), start);
    const bool feed = end >= 0;
    if (!feed)
        end = text.size();
    return {start, end, feed};
}

bool isSeparator(const QString &text, const Line &line)
{
    if (!line.hasLineFeed || line.end - line.start < 3 || text.at(line.start) != QLatin1Char('|')
        || text.at(line.end - 1) != QLatin1Char('|'))
        return false;
    for (qsizetype i = line.start; i < line.end; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('|') && c != QLatin1Char('-') && c != QLatin1Char(':') && c != QLatin1Char(' '))
            return false;
    }
    return true;
}

// The end of a body line's cells: after its last bar, when the line starts with a bar and
// has a second one with something between; -1 when it is no body line.
qsizetype bodyCellsEnd(const QString &text, const Line &line)
{
    if (line.end - line.start < 3 || text.at(line.start) != QLatin1Char('|'))
        return -1;
    const qsizetype last = QStringView(text).mid(line.start, line.end - line.start).lastIndexOf(QLatin1Char('|'));
    return last >= 2 ? line.start + last + 1 : -1;
}

void appendCells(QString &html, QStringView row, QLatin1String tag)
{
    const QList<QStringView> pieces = row.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (QStringView piece : pieces) {
        html += QLatin1Char('<');
        html += tag;
        html += QLatin1Char('>');
        html += piece.trimmed();
        html += QLatin1String("</");
        html += tag;
        html += QLatin1Char('>');
    }
}

// Pipe tables: a header line ending in a bar, a separator line of bars, dashes, colons and
// blanks, then body lines that start with a bar; what the pattern
// "(\|.+\|\n)(\|[-:| ]+\|\n)((?:\|.+\|\n?)+)" finds, found line by line, so that a line of
// thousands of bars costs its length and not its square. A header starts at the first bar of
// its line; a body line that does not end in a bar ends the table after its last bar.
QString convertTables(const QString &text)
{
    if (!text.contains(QLatin1Char('|')))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    qsizetype start = 0;
    while (start < text.size()) {
        const Line header = lineAt(text, start);
        const qsizetype next = header.hasLineFeed ? header.end + 1 : text.size();
        const qsizetype offset = QStringView(text).mid(header.start, header.end - header.start).indexOf(QLatin1Char('|'));
        const qsizetype bar = header.start + offset;
        if (!header.hasLineFeed || offset < 0 || header.end - bar < 3 || text.at(header.end - 1) != QLatin1Char('|')) {
            start = next;
            continue;
        }
        const Line separator = lineAt(text, next);
        if (!isSeparator(text, separator)) {
            start = next;
            continue;
        }
        Line body = lineAt(text, separator.end + 1);
        qsizetype cellsEnd = bodyCellsEnd(text, body);
        if (cellsEnd < 0) {
            start = next;
            continue;
        }

        QString html = QStringLiteral("<table><thead><tr>");
        appendCells(html, QStringView(text).mid(bar, header.end - bar), QLatin1String("th"));
        html += QLatin1String("</tr></thead><tbody>");
        qsizetype end = 0;
        qsizetype resume = 0;
        for (;;) {
            html += QLatin1String("<tr>");
            appendCells(html, QStringView(text).mid(body.start, cellsEnd - body.start), QLatin1String("td"));
            html += QLatin1String("</tr>");
            if (cellsEnd != body.end || !body.hasLineFeed) {
                // The rest of this line holds no bar: the search goes on with the next line.
                end = cellsEnd;
                resume = body.hasLineFeed ? body.end + 1 : text.size();
                break;
            }
            end = resume = body.end + 1;
            if (end >= text.size())
                break;
            body = lineAt(text, end);
            cellsEnd = bodyCellsEnd(text, body);
            if (cellsEnd < 0)
                break;
        }
        html += QLatin1String("</tbody></table>");

        out += QStringView(text).mid(copied, bar - copied);
        out += html;
        copied = end;
        start = resume;
    }
    out += QStringView(text).mid(copied);
    return out;
}

struct Colours
{
    const char *page;
    const char *text;
    const char *headings;
    const char *links;
    const char *code;
    const char *borders;
    const char *quoteBar;
    const char *header;
    const char *footer;
    const char *logo;
    const char *firstBar;
    const char *secondBar;
};

constexpr Colours light = {"#ffffff", "#333333", "#000000", "#0066cc", "#f5f5f5", "#dddddd",
                           "#0066cc", "#f8f8f8", "#f0f0f0", "#333333", "#0066cc", "#e5a833"};
constexpr Colours dark = {"#1e1e1e", "#d4d4d4", "#ffffff", "#3794ff", "#2d2d30", "#3e3e42",
                          "#3794ff", "#252526", "#252526", "#c8c8c8", "#4a6fa5", "#e5a833"};

QString styleSheet(const Colours &c)
{
    return QStringLiteral(
               "* { box-sizing: border-box; margin: 0; padding: 0; }\n"
               "html, body { height: 100%; }\n"
               "body { font-family: 'Open Sans', 'Segoe UI', Arial, sans-serif; font-size: 10pt; "
               "background-color: %1; color: %2; line-height: 1.6; display: flex; flex-direction: column; "
               "min-height: 100%; }\n"
               ".help-header { background-color: %3; border-bottom: 2px solid #0066cc; padding: 8px 15px; "
               "display: flex; align-items: center; justify-content: space-between; flex-shrink: 0; }\n"
               ".help-header .title { font-size: 11pt; font-weight: 600; color: #0066cc; }\n"
               ".help-content { flex: 1; padding: 20px 25px; overflow: auto; }\n"
               ".help-footer { background-color: %4; border-top: 1px solid %5; padding: 8px 15px; display: flex; "
               "justify-content: space-between; font-size: 9pt; color: %2; opacity: 0.8; flex-shrink: 0; }\n"
               ".help-footer a { color: #0066cc; text-decoration: none; }\n"
               ".help-footer a:hover { text-decoration: underline; }\n"
               "h1, h2, h3, h4, h5, h6 { color: %6; margin-top: 1.2em; margin-bottom: 0.5em; }\n"
               "h1 { font-size: 1.6em; border-bottom: 2px solid #0066cc; padding-bottom: 0.3em; margin-top: 0; }\n"
               "h2 { font-size: 1.3em; border-bottom: 1px solid %5; padding-bottom: 0.2em; }\n"
               "h3 { font-size: 1.15em; color: #0066cc; }\n"
               "p { margin-bottom: 0.8em; }\n"
               "a { color: %7; text-decoration: none; }\n"
               "a:hover { text-decoration: underline; }\n"
               "code { background-color: %8; padding: 2px 6px; border-radius: 3px; "
               "font-family: 'Consolas', 'Monaco', monospace; font-size: 0.95em; }\n"
               "pre { background-color: %8; padding: 12px; border-radius: 5px; overflow-x: auto; "
               "border: 1px solid %5; margin: 1em 0; }\n"
               "pre code { padding: 0; background-color: transparent; }\n"
               "table { border-collapse: collapse; width: 100%; margin: 1em 0; }\n"
               "th, td { border: 1px solid %5; padding: 8px 12px; text-align: left; }\n"
               "th { background-color: #0066cc; color: white; font-weight: bold; }\n"
               "tr:nth-child(even) { background-color: %8; }\n"
               "ul, ol { padding-left: 2em; margin-bottom: 1em; }\n"
               "li { margin: 0.3em 0; }\n"
               "blockquote { border-left: 4px solid %9; margin: 1em 0; padding: 0.5em 1em; background-color: %8; "
               "font-style: italic; }\n"
               "hr { border: none; border-top: 1px solid %5; margin: 1.5em 0; }\n")
        .arg(QLatin1String(c.page), QLatin1String(c.text), QLatin1String(c.header), QLatin1String(c.footer),
             QLatin1String(c.borders), QLatin1String(c.headings), QLatin1String(c.links), QLatin1String(c.code),
             QLatin1String(c.quoteBar));
}

QString textLogo(const Colours &c)
{
    return QStringLiteral("<span style=\"font-family: Arial, sans-serif; font-weight: bold; font-size: 16pt; "
                          "color: %1;\">BRISEL</span><sup style=\"font-size: 8pt; color: %1;\">AG</sup>&nbsp;"
                          "<span style=\"font-size: 14pt; color: %2;\">&#9644;</span>"
                          "<span style=\"font-size: 10pt; color: %3;\">&#9612;&#9612;</span>")
        .arg(QLatin1String(c.logo), QLatin1String(c.firstBar), QLatin1String(c.secondBar));
}

QString footer()
{
    const QString address = TESK::readSettingsFromIni(QStringLiteral("Help"), QStringLiteral("footerUrl"), QString());
    const QString company =
        TESK::readSettingsFromIni(QStringLiteral("Help"), QStringLiteral("footerCompany"), QStringLiteral("BRISEL AG"));
    QString html;
    const QUrl url(address.trimmed());
    if (!address.trimmed().isEmpty() && url.isValid()) {
        const QString shown = url.host().isEmpty() ? address.trimmed() : url.host();
        html += QStringLiteral("<a href=\"%1\" target=\"_blank\">%2</a>")
                    .arg(address.trimmed().toHtmlEscaped(), shown.toHtmlEscaped());
    }
    html += QStringLiteral("<span>&copy; %1 %2</span>")
                .arg(QDate::currentDate().toString(QStringLiteral("yyyy")), company.toHtmlEscaped());
    return html;
}

// Every meta element of the content as text: in a stored page one could refresh the help
// browser to another address (or a local file), and nothing in a page's content needs one.
// One pass over the text.
QString withoutMetaElements(const QString &content)
{
    static const QLatin1String tag("<meta");
    QString out;
    qsizetype copied = 0;
    // Found by its "<": a search without case for the whole tag costs several times as much.
    // Most "<" of a converted page begin other tags, so a block of characters is first looked
    // at as a whole, without a branch per character.
    const QChar *const chars = content.constData();
    const char16_t *const units = reinterpret_cast<const char16_t *>(chars);
    constexpr qsizetype block = 16;
    const auto mayHoldTag = [units](qsizetype from) {
        unsigned any = 0;
        for (qsizetype i = 0; i < block; ++i)
            any |= unsigned(units[from + i] == u'<') & unsigned((units[from + i + 1] | 0x20) == u'm');
        return any != 0;
    };
    for (qsizetype at = 0; at + 1 < content.size(); ++at) {
        if (at + block < content.size() && !mayHoldTag(at)) {
            at += block - 1;
            continue;
        }
        if (chars[at] != QLatin1Char('<'))
            continue;
        const QChar m = chars[at + 1];
        if ((m != QLatin1Char('m') && m != QLatin1Char('M'))
            || !QStringView(content).mid(at, tag.size()).startsWith(tag, Qt::CaseInsensitive))
            continue;
        const qsizetype next = at + tag.size();
        const QChar after = next < content.size() ? content.at(next) : QChar(u'>');
        if (!after.isSpace() && after != QLatin1Char('/') && after != QLatin1Char('>'))
            continue;
        out += QStringView(content).mid(copied, at - copied);
        out += QLatin1String("&lt;");
        copied = at + 1;
    }
    if (copied == 0)
        return content;
    out += QStringView(content).mid(copied);
    return out;
}

// Every "<p>" with nothing but blanks before its "</p>" taken out, what "<p>\\s*</p>" finds,
// found by its "<": the pattern tries every "<" of the text, and the code steps make many.
QString withoutEmptyParagraphs(const QString &html)
{
    static const QLatin1String close("</p>");
    const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || (c >= QLatin1Char('\t') && c <= QLatin1Char('\r')); };
    QString out;
    qsizetype copied = 0;
    const QChar *const chars = html.constData();
    for (qsizetype at = 0; at < html.size(); ++at) {
        if (chars[at] != QLatin1Char('<') || at + 2 >= html.size() || chars[at + 1] != QLatin1Char('p')
            || chars[at + 2] != QLatin1Char('>'))
            continue;
        qsizetype end = at + 3;
        while (end < html.size() && isBlank(html.at(end)))
            ++end;
        if (QStringView(html).mid(end, close.size()) != close)
            continue;
        out += QStringView(html).mid(copied, at - copied);
        copied = end + close.size();
        at = copied - 1;
    }
    if (copied == 0)
        return html;
    out += QStringView(html).mid(copied);
    return out;
}

} // namespace

QString convertMarkdownToHtml(const QString &markdown)
{
    const Survey known = survey(markdown);
    QString html = markdown;
    for (const Step &s : headingSteps())
        apply(html, s, known);
    html = replaceRuns(html, QLatin1Char('*'), 1, false,
                       {{3, u"<strong><em>", u"</em></strong>"}, {2, u"<strong>", u"</strong>"}, {1, u"<em>", u"</em>"}});
    if (known.backtick) {
        html = replaceMarkerRuns(html, QLatin1String("```"), 0, true, u"<pre><code>", u"</code></pre>");
        html = replaceInlineCode(html);
    }
    bool items = known.listItem;
    for (const Step &s : linkAndItemSteps()) {
        if (apply(html, s, known) && s.replacement.startsWith(QLatin1String("<li>")))
            items = true;
    }
    if (items)
        html = wrapListRuns(html);
    if (known.bar)
        html = convertTables(html);
    for (const Step &s : stepsAfterTables())
        apply(html, s, known);
    bool paragraphs = false;
    if (known.blankLine) {
        html.replace(QLatin1String("\n\n"), QLatin1String("</p><p>"));
        paragraphs = true;
    }
    if (!html.startsWith(QLatin1Char('<'))) {
        html = QLatin1String("<p>") + html + QLatin1String("</p>");
        paragraphs = true;
    }
    return paragraphs || known.paragraph ? withoutEmptyParagraphs(html) : html;
}

QString wrapHtmlWithStyle(const QString &content)
{
    const Colours &c = ThemeColors::isDarkMode() ? dark : light;
    // Stored pages may carry raw HTML and show in every user's help browser: no script of
    // theirs runs, not even a handler or a javascript: link, and no meta element of theirs
    // takes effect.
    QString page = QStringLiteral("\n<!DOCTYPE html>\n<html>\n<head>\n"
                                  "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'\">\n"
                                  "<meta charset=\"UTF-8\">\n<style>\n%1</style>\n</head>\n<body>\n"
                                  "<div class=\"help-header\">%2<span class=\"title\">BRISEL ERP Help</span></div>\n"
                                  "<div class=\"help-content\">\n")
                       .arg(styleSheet(c), textLogo(c));
    const QString tail =
        QStringLiteral("\n</div>\n<div class=\"help-footer\">%1</div>\n</body>\n</html>\n").arg(footer());
    // The content is copied once: it can be four times the page's Markdown.
    const QString shown = withoutMetaElements(content);
    page.reserve(page.size() + shown.size() + tail.size());
    page += shown;
    page += tail;
    return page;
}

} // namespace HelpPage
