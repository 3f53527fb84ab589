#include "HelpPage.h"

#include "Settings.h"
#include "ThemeColors.h"

#include <QDate>
#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <QStringView>
#include <QUrl>

namespace HelpPage {

namespace {

struct Step
{
    QRegularExpression pattern;
    QString replacement;
};

Step step(const char *pattern, const char *replacement, bool lineMode)
{
    QRegularExpression expression(QString::fromLatin1(pattern), lineMode ? QRegularExpression::MultilineOption
                                                                          : QRegularExpression::NoPatternOption);
    expression.optimize();
    return {expression, QString::fromLatin1(replacement)};
}

// Everything before the tables, in this order: emphasis runs before code and lists on purpose
// (pages were written against exactly this order).
const QList<Step> &stepsBeforeTables()
{
    static const QList<Step> steps = {
        step("^###### (.+)$", "<h6>\\1</h6>", true),
        step("^##### (.+)$", "<h5>\\1</h5>", true),
        step("^#### (.+)$", "<h4>\\1</h4>", true),
        step("^### (.+)$", "<h3>\\1</h3>", true),
        step("^## (.+)$", "<h2>\\1</h2>", true),
        step("^# (.+)$", "<h1>\\1</h1>", true),
        step("\\*\\*\\*(.+?)\\*\\*\\*", "<strong><em>\\1</em></strong>", false),
        step("\\*\\*(.+?)\\*\\*", "<strong>\\1</strong>", false),
        step("\\*(.+?)\\*", "<em>\\1</em>", false),
        step("```([\\s\\S]*?)```", "<pre><code>\\1</code></pre>", false),
        step("`([^`]+)`", "<code>\\1</code>", false),
        step("\\[([^\\]]+)\\]\\(([^\\)]+)\\)", "<a href=\"\\2\">\\1</a>", false),
        step("^- (.+)$", "<li>\\1</li>", true),
        step("^\\* (.+)$", "<li>\\1</li>", true),
    };
    return steps;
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
    for (qsizetype at = content.indexOf(tag, 0, Qt::CaseInsensitive); at >= 0;
         at = content.indexOf(tag, at + tag.size(), Qt::CaseInsensitive)) {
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

} // namespace

QString convertMarkdownToHtml(const QString &markdown)
{
    QString html = markdown;
    for (const Step &s : stepsBeforeTables())
        html.replace(s.pattern, s.replacement);
    html = wrapListRuns(html);
    html = convertTables(html);
    for (const Step &s : stepsAfterTables())
        html.replace(s.pattern, s.replacement);
    html.replace(QLatin1String("\n\n"), QLatin1String("</p><p>"));
    if (!html.startsWith(QLatin1Char('<')))
        html = QLatin1String("<p>") + html + QLatin1String("</p>");
    static const QRegularExpression emptyParagraph(QStringLiteral("<p>\\s*</p>"));
    html.replace(emptyParagraph, QString());
    return html;
}

QString wrapHtmlWithStyle(const QString &content)
{
    const Colours &c = ThemeColors::isDarkMode() ? dark : light;
    // Stored pages may carry raw HTML and show in every user's help browser: no script of
    // theirs runs, not even a handler or a javascript: link, and no meta element of theirs
    // takes effect.
    return QStringLiteral("\n<!DOCTYPE html>\n<html>\n<head>\n"
                          "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'\">\n"
                          "<meta charset=\"UTF-8\">\n<style>\n%1</style>\n</head>\n<body>\n"
                          "<div class=\"help-header\">%2<span class=\"title\">BRISEL ERP Help</span></div>\n"
                          "<div class=\"help-content\">\n")
               .arg(styleSheet(c), textLogo(c))
        + withoutMetaElements(content)
        + QStringLiteral("\n</div>\n<div class=\"help-footer\">%1</div>\n</body>\n</html>\n").arg(footer());
}

} // namespace HelpPage
