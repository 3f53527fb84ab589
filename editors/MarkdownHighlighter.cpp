#include "MarkdownHighlighter.h"

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QTextDocument>

namespace {

// Lines longer than any a page is written with are left uncoloured: every coloured stretch of a
// line is laid out on its own, so a line of 100 KB of markers took seconds to show.
constexpr int longestColouredLine = 10000;

// The one match of "\[.+\]\(.+\)" in a line, found in one pass: from the first "[" to the
// last ")", when a "](" lies between them with something on either side. The pattern itself
// backtracks over every pair of brackets of the line.
QPair<int, int> linkSpan(const QString &line)
{
    const qsizetype open = line.indexOf(QLatin1Char('['));
    const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < open + 5)
        return {-1, 0};
    const qsizetype middle = line.lastIndexOf(QLatin1String("]("), close - 3);
    if (middle < open + 2)
        return {-1, 0};
    return {int(open), int(close - open + 1)};
}

// The matches of "`[^`]+`" in a line, found in one pass: a backtick, the text up to the next
// one, which must hold something; two backticks side by side are no code, the second may start
// one.
template <typename Colour>
void forEachInlineCode(const QString &line, Colour colour)
{
    for (qsizetype at = line.indexOf(QLatin1Char('`')); at >= 0;) {
        const qsizetype closing = line.indexOf(QLatin1Char('`'), at + 1);
        if (closing < 0)
            return;
        if (closing == at + 1) {
            at = closing;
            continue;
        }
        colour(int(at), int(closing - at + 1));
        at = line.indexOf(QLatin1Char('`'), closing + 1);
    }
}

bool isPatternBlank(QChar c)
{
    // "\s" without Unicode properties: the ASCII white space.
    return c == QLatin1Char(' ') || (c >= QLatin1Char('\t') && c <= QLatin1Char('\r'));
}

// What a line needs to hold for each rule's pattern to match in it; most lines meet none.
bool mayHoldHeading(const QString &line)
{
    return line.startsWith(QLatin1Char('#'));
}

bool mayHoldBold(const QString &line)
{
    return line.contains(QLatin1String("**"));
}

bool mayHoldItalic(const QString &line)
{
    return line.contains(QLatin1Char('*'));
}

bool mayHoldListMarker(const QString &line)
{
    qsizetype at = 0;
    while (at < line.size() && isPatternBlank(line.at(at)))
        ++at;
    const QChar c = at < line.size() ? line.at(at) : QChar();
    return c == QLatin1Char('-') || c == QLatin1Char('*') || c == QLatin1Char('+');
}

bool mayHoldQuote(const QString &line)
{
    return line.startsWith(QLatin1Char('>'));
}

bool mayHoldFence(const QString &line)
{
    return line.startsWith(QLatin1String("```"));
}

} // namespace

MarkdownHighlighter::MarkdownHighlighter(QTextDocument *parent)
    : QSyntaxHighlighter(parent)
{
    headingFormat.setForeground(QColor(0x56, 0x9c, 0xd6));
    headingFormat.setFontWeight(QFont::Bold);
    boldFormat.setForeground(QColor(0xce, 0x91, 0x78));
    boldFormat.setFontWeight(QFont::Bold);
    italicFormat.setForeground(QColor(0xb5, 0xce, 0xa8));
    italicFormat.setFontItalic(true);
    codeFormat.setForeground(QColor(0xd7, 0xba, 0x7d));
    codeFormat.setFontFamilies({QStringLiteral("Consolas"), QStringLiteral("Monaco"), QStringLiteral("monospace")});
    linkFormat.setForeground(QColor(0x37, 0x94, 0xff));
    linkFormat.setFontUnderline(true);
    listFormat.setForeground(QColor(0xc5, 0x86, 0xc0));
    quoteFormat.setForeground(QColor(0x80, 0x80, 0x80));
    quoteFormat.setFontItalic(true);

    auto add = [this](const char *pattern, const QTextCharFormat &format, LineTest mayMatch) {
        QRegularExpression expression(QString::fromLatin1(pattern));
        expression.optimize();
        highlightingRules.append({expression, format});
        ruleMayMatch.append(mayMatch);
    };
    add("^#{1,6}\\s+.+$", headingFormat, mayHoldHeading);
    add("\\*\\*[^*]+\\*\\*", boldFormat, mayHoldBold);
    add("(?<!\\*)\\*[^*]+\\*(?!\\*)", italicFormat, mayHoldItalic);
    codeRule = int(highlightingRules.size());
    add("`[^`]+`", codeFormat, nullptr);
    linkRule = int(highlightingRules.size());
    add("\\[.+\\]\\(.+\\)", linkFormat, nullptr);
    add("^\\s*[-*+]\\s+", listFormat, mayHoldListMarker);
    add("^>\\s+.+$", quoteFormat, mayHoldQuote);
    add("^```.*$", codeFormat, mayHoldFence);
}

void MarkdownHighlighter::highlightBlock(const QString &text)
{
    if (text.size() > longestColouredLine)
        return;
    for (int r = 0; r < highlightingRules.size(); ++r) {
        const HighlightingRule &rule = highlightingRules.at(r);
        if (r == linkRule) {
            if (const QPair<int, int> link = linkSpan(text); link.first >= 0)
                setFormat(link.first, link.second, rule.format);
            continue;
        }
        if (r == codeRule) {
            forEachInlineCode(text, [this, &rule](int start, int length) { setFormat(start, length, rule.format); });
            continue;
        }
        // A line that cannot hold a match is not given to the pattern: a call for each line and
        // rule cost a line of fences more than the rest of its colouring.
        if (!ruleMayMatch.at(r)(text))
            continue;
        for (auto it = rule.pattern.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            setFormat(int(match.capturedStart()), int(match.capturedLength()), rule.format);
        }
    }
}
