// The help pages' Markdown subset as HTML, the pipe tables found line by line against the
// pattern they were once found with, and the styled page around the fragment.
#include "TestMain.h"

#include "HelpPage.h"
#include "Settings.h"
#include "ThemeColors.h"

#include <QDate>
#include <QRegularExpression>

#include <functional>

namespace {

// The table step as a single pattern over the whole text (quadratic on long bar lines): every
// occurrence of each table's text is replaced, the tables taken before the first replacement.
QString tablesByPattern(QString text)
{
    // A header needs text between its outer bars and may begin inside a line. The separator may
    // consist of bars alone. The dot never crosses a line feed, so each body line ends at its last
    // bar: in "|1|2| Rest" the table stops before " Rest". Only the last body line may lack its
    // line feed.
    static const QRegularExpression table(QStringLiteral("(\\|.+\\|\\n)(\\|[-:| ]+\\|\\n)((?:\\|.+\\|\\n?)+)"));
    // All matches are taken from the untouched text before the loop below changes it, so a
    // replacement can neither move nor create a later match.
    QList<QRegularExpressionMatch> matches;
    for (auto it = table.globalMatch(text); it.hasNext();)
        matches << it.next();
    for (const QRegularExpressionMatch &match : matches) {
        QString html = QStringLiteral("<table><thead><tr>");
        QString header = match.captured(1);
        // The first capture ends in its line feed. Left in place, it would be a non-empty part
        // after the last bar and add an empty header cell.
        header.chop(1);
        // Two adjacent bars give no cell because empty parts are skipped, while a cell of blanks
        // is a part of its own and is trimmed to an empty cell.
        for (const QString &cell : header.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            html += QStringLiteral("<th>") + cell.trimmed() + QStringLiteral("</th>");
        html += QStringLiteral("</tr></thead><tbody>");
        for (const QString &line : match.captured(3).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            html += QStringLiteral("<tr>");
            for (const QString &cell : line.split(QLatin1Char('|'), Qt::SkipEmptyParts))
                html += QStringLiteral("<td>") + cell.trimmed() + QStringLiteral("</td>");
            html += QStringLiteral("</tr>");
        }
        html += QStringLiteral("</tbody></table>");
        // Works on text, not position: an identical table further down is converted by the first
        // call, and the call for its own match then finds nothing left to replace.
        text.replace(match.captured(0), html);
    }
    return text;
}

// The list and paragraph steps by their patterns.
QString listAndParagraphStepsByPattern(QString html)
{
    // The multiline option lets ^ and $ match at each line, and the line feed itself stays outside
    // the match, ready for the grouping pattern and the blank-line step.
    static const QRegularExpression dashItem(QStringLiteral("^- (.+)$"), QRegularExpression::MultilineOption);
    static const QRegularExpression asteriskItem(QStringLiteral("^\\* (.+)$"), QRegularExpression::MultilineOption);
    // Consecutive item lines form one list, and the line feed after the last item goes inside it.
    // Within a line the match is greedy up to the last end tag, so several items on one line stay
    // together.
    static const QRegularExpression items(QStringLiteral("((?:<li>.*</li>\\n?)+)"));
    static const QRegularExpression emptyParagraph(QStringLiteral("<p>\\s*</p>"));
    html.replace(dashItem, QStringLiteral("<li>\\1</li>"));
    html.replace(asteriskItem, QStringLiteral("<li>\\1</li>"));
    html.replace(items, QStringLiteral("<ul>\\1</ul>"));
    // Runs after the grouping, which may already have taken half of a blank line: "- a\n-
    // b\n\ntext" keeps a single line feed between the list and "text", so no paragraph boundary
    // arises there.
    html.replace(QStringLiteral("\n\n"), QStringLiteral("</p><p>"));
    // Only the first character decides. Text that begins with a tag gets no outer paragraph, even
    // if later blank lines have put boundaries into it. Empty text is wrapped here and emptied
    // again by the last replacement.
    if (!html.startsWith(QLatin1Char('<')))
        html = QStringLiteral("<p>") + html + QStringLiteral("</p>");
    html.replace(emptyParagraph, QString());
    return html;
}

// The emphasis and code steps by their patterns.
QString emphasisAndCodeStepsByPattern(QString html)
{
    // The order matters, as each step sees what the one before left. With two asterisks tried
    // first, "***x***" would give crossed strong and em tags; with inline code tried first, a
    // fence would lose its inner backticks. Emphasis stays within one line, whereas both code
    // patterns may cross line feeds.
    static const QList<QPair<QRegularExpression, QString>> steps = {
        {QRegularExpression(QStringLiteral("\\*\\*\\*(.+?)\\*\\*\\*")), QStringLiteral("<strong><em>\\1</em></strong>")},
        {QRegularExpression(QStringLiteral("\\*\\*(.+?)\\*\\*")), QStringLiteral("<strong>\\1</strong>")},
        {QRegularExpression(QStringLiteral("\\*(.+?)\\*")), QStringLiteral("<em>\\1</em>")},
        {QRegularExpression(QStringLiteral("```([\\s\\S]*?)```")), QStringLiteral("<pre><code>\\1</code></pre>")},
        {QRegularExpression(QStringLiteral("`([^`]+)`")), QStringLiteral("<code>\\1</code>")},
    };
    for (const auto &[pattern, replacement] : steps)
        html.replace(pattern, replacement);
    return html;
}

} // namespace

// Qt Test runs the private slots in the order declared and feeds a slot from the one of the same
// name ending in _data. Q_OBJECT in a source file is why the generated moc file is included at the
// end.
class tst_HelpPage : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void conversion_data();
    void conversion();
    void tablesAsThePatternFindsThem_data();
    void tablesAsThePatternFindsThem();
    void listsAsThePatternFindsThem_data();
    void listsAsThePatternFindsThem();
    void emphasisAndCodeAsThePatternsFindThem_data();
    void emphasisAndCodeAsThePatternsFindThem();
    void everyShortTextAsThePatternsFindIt();
    void pageHeadForbidsScripts();
    void metaElementsOfTheContentShowAsText_data();
    void metaElementsOfTheContentShowAsText();
    void pageColoursFollowTheTheme();
    void footerFromSettings();
};

// Qt Test calls this after every test function and every data row, including failed ones. A failed
// check leaves its function at once, so without this a failure in the dark half of
// pageColoursFollowTheTheme() would leave dark mode on for the tests that follow.
void tst_HelpPage::cleanup()
{
    ThemeColors::setDarkMode(false);
}

void tst_HelpPage::conversion_data()
{
    // The column names and types must agree with the QFETCH lines in conversion(), which looks
    // them up by name at run time.
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("html");

    QTest::newRow("empty text") << "" << "";
    QTest::newRow("heading") << "# Title" << "<h1>Title</h1>";
    QTest::newRow("heading needs its blank") << "#Title" << "<p>#Title</p>";
    QTest::newRow("six hashes") << "###### x" << "<h6>x</h6>";
    QTest::newRow("seven hashes are no heading") << "####### x" << "<p>####### x</p>";
    // The text starts with a tag once the heading is converted, so no paragraph is opened in front
    // or closed at the end, yet the blank line still becomes a boundary.
    QTest::newRow("heading then paragraph keeps the boundary") << "# T\n\nText" << "<h1>T</h1></p><p>Text";
    QTest::newRow("two paragraphs") << "a\n\nb" << "<p>a</p><p>b</p>";
    QTest::newRow("single line feed stays") << "a\nb" << "<p>a\nb</p>";
    QTest::newRow("strong em") << "***x***" << "<strong><em>x</em></strong>";
    QTest::newRow("strong and em") << "**a** and *b*" << "<strong>a</strong> and <em>b</em>";
    // Emphasis is converted before code, so asterisks between backticks are not protected.
    QTest::newRow("emphasis inside code") << "`**x**`" << "<code><strong>x</strong></code>";
    QTest::newRow("fence keeps its lines") << "```\nx\ny\n```" << "<pre><code>\nx\ny\n</code></pre>";
    QTest::newRow("heading inside a fence") << "```\n# x\n```" << "<pre><code>\n<h1>x</h1>\n</code></pre>";
    QTest::newRow("link") << "[a](page.md)" << "<a href=\"page.md\">a</a>";
    QTest::newRow("image is a link after a bang") << "![alt](pic.png)" << "<p>!<a href=\"pic.png\">alt</a></p>";
    QTest::newRow("two items one list") << "- a\n- b" << "<ul><li>a</li>\n<li>b</li></ul>";
    // Compare the row above: here the last item has a line feed, and it ends up inside the list.
    QTest::newRow("asterisk items") << "* a\n* b\n" << "<ul><li>a</li>\n<li>b</li>\n</ul>";
    QTest::newRow("numbered and indented items stay text") << "1. x\n  - y" << "<p>1. x\n  - y</p>";
    QTest::newRow("pipe table")
        << "| A | B |\n|---|---|\n| 1 | 2 |"
        << "<table><thead><tr><th>A</th><th>B</th></tr></thead><tbody><tr><td>1</td><td>2</td></tr></tbody></table>";
    // In the body line "|   || 2 |" the three blanks make an empty cell and the two adjacent bars
    // make none, which leaves two cells.
    QTest::newRow("blank cell is empty, no cell between two bars")
        << "| A | B |\n|:--|--:|\n|   || 2 |\n"
        << "<table><thead><tr><th>A</th><th>B</th></tr></thead><tbody><tr><td></td><td>2</td></tr></tbody></table>";
    QTest::newRow("quotes each line") << "> a\n> b" << "<blockquote>a</blockquote>\n<blockquote>b</blockquote>";
    QTest::newRow("rule") << "a\n\n---\n\nb" << "<p>a</p><p><hr></p><p>b</p>";
    QTest::newRow("nothing is escaped") << "a < b & c" << "<p>a < b & c</p>";
    QTest::newRow("raw html passes") << "<b onclick=\"x()\">y</b>" << "<b onclick=\"x()\">y</b>";
    // What a step needs is looked for once in the Markdown: each of these lines needs it after
    // other steps have changed the text.
    QTest::newRow("raw empty paragraph on a page without blank lines") << "<p> </p><b>x</b>" << "<b>x</b>";
    QTest::newRow("quote and rule inside a fence")
        << "```\n> a\n---\n```" << "<pre><code>\n<blockquote>a</blockquote>\n<hr>\n</code></pre>";
    // The link is made first and its end tag lands on the second line. The item step then wraps
    // that whole line, end tag included, so the tags cross.
    QTest::newRow("item inside a link's text") << "[a\n- b](x)" << "<a href=\"x\">a\n<ul><li>b</a></li></ul>";
    QTest::newRow("table of emphasis and code")
        << "|*a*|\n|-|\n|`b`|\n"
        << "<table><thead><tr><th><em>a</em></th></tr></thead><tbody><tr><td><code>b</code></td></tr></tbody></table>";
    QTest::newRow("blank line between emphasis") << "*a*\n\n*b*" << "<em>a</em></p><p><em>b</em>";
    // The list takes the line feed after its item, so the quote mark no longer begins a line and
    // stays text.
    QTest::newRow("heading, item and quote after emphasis, link and code")
        << "# *a*\n- [b](c)\n> `d`" << "<h1><em>a</em></h1>\n<ul><li><a href=\"c\">b</a></li>\n</ul>> <code>d</code>";
    // Every step on one page, emphasis inside and around the others; as the steps made it
    // before they were found in fewer passes.
    QTest::newRow("a page of every kind")
        << "# Kunden *suchen*\n\nDer **Kunde** wird mit *Suchen* gefunden, ***sofort***, siehe `F5` und "
           "[Kunden](kunden.md).\nEin * einzelner Stern, 2 * 3 = 6 und **fett *kursiv* fett**.\n\n"
           "## Funktionen\n\n- **Suchen**: vorhandene Sätze finden\n- **Neu**: einen Satz *anlegen*\n"
           "* Ändern `**x**`\n\n| Feld | *Beschreibung* |\n|:-----|----:|\n| ID | **Schlüssel** |\n"
           "| Name | `CHAR(40)` |\n\n```\nSELECT * FROM kunden\nWHERE nr = 4711 * 2\n```\n\n"
           "> Hinweis: *gilt* für alle Firmen.\n\n---\n\nEnde mit ****vier*** und *offen\n"
        << "<h1>Kunden <em>suchen</em></h1></p><p>Der <strong>Kunde</strong> wird mit <em>Suchen</em> gefunden, "
           "<strong><em>sofort</em></strong>, siehe <code>F5</code> und <a href=\"kunden.md\">Kunden</a>.\n"
           "Ein <em> einzelner Stern, 2 </em> 3 = 6 und <strong>fett <em>kursiv</em> fett</strong>.</p><p>"
           "<h2>Funktionen</h2></p><p><ul><li><strong>Suchen</strong>: vorhandene Sätze finden</li>\n"
           "<li><strong>Neu</strong>: einen Satz <em>anlegen</em></li>\n<li>Ändern <code><strong>x</strong></code></li>\n"
           "</ul>\n<table><thead><tr><th>Feld</th><th><em>Beschreibung</em></th></tr></thead><tbody><tr><td>ID</td>"
           "<td><strong>Schlüssel</strong></td></tr><tr><td>Name</td><td><code>CHAR(40)</code></td></tr></tbody>"
           "</table>\n<pre><code>\nSELECT * FROM kunden\nWHERE nr = 4711 * 2\n</code></pre></p><p><blockquote>"
           "Hinweis: <em>gilt</em> für alle Firmen.</blockquote></p><p><hr></p><p>Ende mit <strong><em><em>vier</em>"
           "</strong> und </em>offen\n";
    const QString bars(10000, QLatin1Char('|'));
    QTest::newRow("line of 10000 bars") << bars << "<p>" + bars + "</p>";
    // Every part between the bars is empty, so the table gets a header row without cells. In the
    // row above, the same line has no separator after it and stays a paragraph.
    QTest::newRow("10000 bars as header and separator")
        << bars + "\n" + bars + "\n|x|\n" << "<table><thead><tr></tr></thead><tbody><tr><td>x</td></tr></tbody></table>";
}

void tst_HelpPage::conversion()
{
    QFETCH(QString, markdown);
    QFETCH(QString, html);
    QCOMPARE(HelpPage::convertMarkdownToHtml(markdown), html);
}

void tst_HelpPage::tablesAsThePatternFindsThem_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("table at the end without line feed") << "x\n\n|A|B|\n|-|-|\n|1|2|";
    // "Siehe " stays in front of the table, and since the body takes its own line feed, "weiter"
    // follows the table directly.
    QTest::newRow("header begins inside its line") << "Siehe |A|B|\n|---|---|\n|1|2|\nweiter\n";
    QTest::newRow("body line ends without bar") << "|A|B|\n|-|-|\n|1|2| Rest\n|3|4|\n";
    // The third table equals the first, so the expected text gets both from one replacement.
    QTest::newRow("two tables and an identical third")
        << "|A|\n|-|\n|1|\n\ntext\n|B|C|\n| :-: | - |\n| x | y |\n|z|w|\n\n|A|\n|-|\n|1|\n";
    // "|x|" is no separator for "|A|", but it can head a table itself: "|A|" stays text and the
    // table starts one line later.
    QTest::newRow("separator fails then the next line heads a table") << "|A|\n|x|\n|-|\n|1|\n";
    QTest::newRow("header without line feed") << "|A|B|";
    QTest::newRow("separator with a letter") << "|A|\n|-a|\n|1|\n";
    // "||" has nothing between its bars and can be neither header nor body line. The table found
    // is "1" as header, "|||" as separator and "-" as its single body cell; the lines before and
    // after stay text.
    QTest::newRow("short bar lines") << "||\n|-|\n|1|\n|||\n|-|\n||\n|ab|\n";
    QTest::newRow("body of a single bar pair") << "|A|\n|--|\n||\n";
    QTest::newRow("blank lines end the body") << "|A|\n|-|\n|1|\n\n|2|\n";
    QTest::newRow("separator of bars only") << "|A|\n|||\n|1|\n";
    QTest::newRow("module template table")
        << "## Fields\n\n| Field | Description |\n|-------|-------------|\n| ID    | Unique identifier |\n"
           "| Name  | Display name |\n\n## See Also\n";
}

void tst_HelpPage::tablesAsThePatternFindsThem()
{
    QFETCH(QString, text);
    // Apart from the table step only the second-level headings and the paragraph steps act on
    // these texts.
    QString expected = text;
    // The heading goes first because a text that then begins with a tag is not wrapped in a
    // paragraph below.
    expected.replace(QRegularExpression(QStringLiteral("^## (.+)$"), QRegularExpression::MultilineOption),
                     QStringLiteral("<h2>\\1</h2>"));
    expected = tablesByPattern(expected);
    expected.replace(QStringLiteral("\n\n"), QStringLiteral("</p><p>"));
    if (!expected.startsWith(QLatin1Char('<')))
        expected = QStringLiteral("<p>") + expected + QStringLiteral("</p>");
    expected.replace(QRegularExpression(QStringLiteral("<p>\\s*</p>")), QString());
    QString html = HelpPage::convertMarkdownToHtml(text);
    QCOMPARE(html, expected);
}

void tst_HelpPage::listsAsThePatternFindsThem_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("html"); // empty: what the list pattern makes of the text

    QTest::newRow("two items and a paragraph") << "- a\n- b\n\ntext" << "";
    QTest::newRow("items of either marker") << "- a\n* b\nc\n" << "";
    // The list ends after the item c: the "x" behind it is neither a line feed nor a new item. The
    // open item on the last line stays outside.
    QTest::newRow("several items on a line, text after the last") << "<li>a</li><li>b</li>\n<li>c</li>x\n<li>d" << "";
    // The end tag must stand on the item's own line, so the first line stays bare and the list
    // holds only the second.
    QTest::newRow("a line without end tag ends nothing before it") << "<li>open\n<li>b</li>\n" << "";
    QTest::newRow("item inside a line, then an empty item") << "x <li>a</li> y\n<li></li>" << "";
    // The first list takes one of the two line feeds, which leaves two lists with a single line
    // feed between them and no paragraph boundary.
    QTest::newRow("a blank line parts two lists") << "<li>a</li>\n\n<li>b</li>" << "";
    QTest::newRow("an item left open after the last end tag") << "<li>a</li><li>b" << "";
    QTest::newRow("end tag before the item") << "</li><li>\n<li></li></li>" << "";
    // The pattern takes seconds for this line; nothing in it is a list.
    const QString open = QStringLiteral("<li>").repeated(25000);
    // 25000 times 4 characters. The expected value is given outright, so the slow pattern is not
    // run, and it equals the input because a text starting with a tag is not wrapped either.
    QTest::newRow("100 KB of items never ended") << open << open;
}

// The list step found in one pass against the pattern it was found with.
void tst_HelpPage::listsAsThePatternFindsThem()
{
    QFETCH(QString, text);
    QFETCH(QString, html);
    if (html.isEmpty()) {
        // Apart from the list steps only the paragraph steps act on these texts.
        html = listAndParagraphStepsByPattern(text);
    }
    QCOMPARE(HelpPage::convertMarkdownToHtml(text), html);
}

void tst_HelpPage::emphasisAndCodeAsThePatternsFindThem_data()
{
    QTest::addColumn<QString>("text");

    // The single asterisk does find a partner, the first of the three before "c": the result is an
    // em element around "a `b " followed by "**c".
    QTest::newRow("a marker without its closing one") << "*a `b ***c";
    // Only the middle line holds a pair: the asterisk after "b" closes on the first one of "**c",
    // giving an em element around a blank.
    QTest::newRow("a closing marker on the next line closes nothing") << "*a\nb* **c\nd**";
    QTest::newRow("runs side by side, each as short as it can be") << "*a* *b* **c**d** ***e***f***";
    // The triple step takes the outer markers first. In what is left, "a** b* **c *d", the double
    // step encloses " b* ", and the single step then pairs the two remaining asterisks across the
    // strong element's end tag.
    QTest::newRow("strong and em nest by the order of the steps") << "***a** b* **c *d***";
    // The first three of the four asterisks open the run, and the fourth becomes part of its text,
    // left for the single step.
    QTest::newRow("more markers than a run takes") << "****a*** *****b**";
    // Inline code needs at least one character that is no backtick, so the first backtick stays
    // text and the second opens the code around "a".
    QTest::newRow("two backticks are no code, the second may start one") << "``a` x ``";
    // The blank line inside the first fence is still turned into a paragraph boundary, as the
    // paragraph step runs later. The six backticks make a fence with empty content.
    QTest::newRow("a fence across lines and an empty one") << "```a\n\nb``` ``````";
    QTest::newRow("a fence without its end leaves inline code") << "```a` b";
    QTest::newRow("a carriage return is inside a line") << "*a\rb* `c\rd`";
    // In the first line "* a *" is em, so it is no longer an item. The lone asterisk of "* c"
    // survives and marks one, and the last line is an item whose text is "*d".
    QTest::newRow("items whose asterisks are emphasis first") << "* a *b*\n* c\n- *d\n";
    // What the benchmark opens and saves: each made to cost the patterns' square somewhere.
    const int size = 100 * 1024;
    // Repeats the unit once more than the division gives and cuts to the exact size: for three
    // characters, 34134 repeats make 102402, cut to 102400. The constant size needs no capture as
    // only its value is read.
    const auto filled = [](const char *unit) {
        const QString text = QString::fromLatin1(unit);
        return text.repeated(size / int(text.size()) + 1).left(size);
    };
    QTest::newRow("100 KB of backticks") << filled("`");
    QTest::newRow("100 KB of backticks with words") << filled("`a ");
    QTest::newRow("100 KB of unclosed fences") << filled("```a\n");
    QTest::newRow("100 KB of asterisks") << filled("*");
    QTest::newRow("100 KB of asterisks with words") << filled("*a ");
    QTest::newRow("100 KB of lines each closing on the next") << filled("*a\n");
    QTest::newRow("one asterisk before 100 KB of a line") << QStringLiteral("*") + filled("a");
}

// The emphasis and code steps found in one pass each, against the patterns they were found
// with; apart from them only the list and paragraph steps act on these texts.
void tst_HelpPage::emphasisAndCodeAsThePatternsFindThem()
{
    QFETCH(QString, text);
    // The emphasis and code steps must run before the list step, since a leading asterisk may be
    // used up as emphasis and then marks no item.
    QCOMPARE(HelpPage::convertMarkdownToHtml(text),
             listAndParagraphStepsByPattern(emphasisAndCodeStepsByPattern(text)));
}

// Every text of up to six characters of asterisks, backticks, a letter, a blank and line feeds
// (up to eleven of asterisks and a letter alone): the steps taken together over the marker
// characters of the page, against the patterns each over the text the one before left.
void tst_HelpPage::everyShortTextAsThePatternsFindIt()
{
    // Walks all texts over the alphabet depth first, checking each prefix before extending it.
    // That is 19531 texts for five characters up to length 6, and 4095 for two characters up to
    // length 11.
    const auto check = [](const QString &alphabet, int longest) {
        QString text;
        // A std::function, captured by reference, because the lambda has to call itself by name.
        std::function<void()> extend = [&] {
            const QString html = HelpPage::convertMarkdownToHtml(text);
            const QString expected = listAndParagraphStepsByPattern(emphasisAndCodeStepsByPattern(text));
            // On failure this macro returns only from the current call of the lambda, so the
            // callers have to ask for the failure themselves, here after each recursive call and
            // again between the two checks.
            QVERIFY2(html == expected, qPrintable(QStringLiteral("\"%1\" gives \"%2\", the patterns \"%3\"")
                                                      .arg(text, html, expected)));
            if (text.size() == longest)
                return;
            for (const QChar c : alphabet) {
                text.append(c);
                extend();
                // Takes back the character added above, so that the next one extends the same
                // prefix.
                text.chop(1);
                if (QTest::currentTestFailed())
                    return;
            }
        };
        extend();
    };
    check(QStringLiteral("*` a\n"), 6);
    if (QTest::currentTestFailed())
        return;
    check(QStringLiteral("*a"), 11);
}

void tst_HelpPage::pageHeadForbidsScripts()
{
    const QString page = HelpPage::wrapHtmlWithStyle(QStringLiteral("<p>Inhalt</p>"));
    QVERIFY(page.startsWith(QStringLiteral("\n<!DOCTYPE html>")));
    const qsizetype head = page.indexOf(QStringLiteral("<head>"));
    // A missing tag gives -1, and 0 is ruled out by the line feed the page starts with.
    QVERIFY(head > 0);
    // 6 is the length of the head tag. The policy has to be the first element in the head, since a
    // policy in a meta element does not govern what comes before it.
    const QString afterHead = page.mid(head + 6).trimmed();
    QVERIFY2(afterHead.startsWith(
                 QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'\">")),
             qPrintable(afterHead.left(120)));
    QVERIFY(page.contains(QStringLiteral("<meta charset=\"UTF-8\">")));
    QVERIFY(page.contains(QStringLiteral("<span class=\"title\">BRISEL ERP Help</span>")));
    QVERIFY(page.contains(QStringLiteral("<div class=\"help-content\">\n<p>Inhalt</p>\n</div>")));
    // A fragment with placeholders of its own goes in as it is.
    QVERIFY(HelpPage::wrapHtmlWithStyle(QStringLiteral("%1 %2")).contains(QStringLiteral("\n%1 %2\n")));
}

void tst_HelpPage::metaElementsOfTheContentShowAsText_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("shown");
    // Only the opening angle bracket is replaced. That is enough for the element to show as text,
    // and the rest of it stays as written.
    QTest::newRow("a refresh to another address")
        << "<meta http-equiv=\"refresh\" content=\"0;url=http://x/\">"
        << "&lt;meta http-equiv=\"refresh\" content=\"0;url=http://x/\">";
    QTest::newRow("in capitals, unquoted") << "a<META HTTP-EQUIV=Refresh CONTENT=0>b" << "a&lt;META HTTP-EQUIV=Refresh CONTENT=0>b";
    QTest::newRow("self-closing") << "<meta/>" << "&lt;meta/>";
    QTest::newRow("left open at the end, where the page's own tags would close it")
        << "<p>x</p><meta http-equiv=refresh content=\"0;url=file:///etc/hostname\""
        << "<p>x</p>&lt;meta http-equiv=refresh content=\"0;url=file:///etc/hostname\"";
    // A line feed after the name ends it just as a blank, a slash or the closing bracket does, and
    // each element in a row is converted.
    QTest::newRow("two in a row") << "<meta><meta\n>" << "&lt;meta>&lt;meta\n>";
    // The name must end after "meta": a longer element name and the plain word are left alone.
    QTest::newRow("other elements and words stay") << "<metadata>meta</metadata><p>meta</p>"
                                                   << "<metadata>meta</metadata><p>meta</p>";
}

void tst_HelpPage::metaElementsOfTheContentShowAsText()
{
    QFETCH(QString, content);
    QFETCH(QString, shown);
    const QString page = HelpPage::wrapHtmlWithStyle(content);
    // Includes the enclosing div and both line feeds, so the check also fails if anything is added
    // around the content.
    QVERIFY2(page.contains(QStringLiteral("<div class=\"help-content\">\n") + shown + QStringLiteral("\n</div>")),
             qPrintable(page.right(400)));
    // The page's own head keeps its elements.
    QVERIFY(page.contains(QStringLiteral("<meta charset=\"UTF-8\">")));
}

void tst_HelpPage::pageColoursFollowTheTheme()
{
    // Dark comes first and light second, which shows that the colours are read again for each page
    // and not kept from the first one.
    ThemeColors::setDarkMode(true);
    const QString dark = HelpPage::wrapHtmlWithStyle(QString());
    QVERIFY(dark.contains(QStringLiteral("background-color: #1e1e1e; color: #d4d4d4;")));
    QVERIFY(dark.contains(QStringLiteral("color: #c8c8c8;\">BRISEL</span>")));
    ThemeColors::setDarkMode(false);
    const QString light = HelpPage::wrapHtmlWithStyle(QString());
    QVERIFY(light.contains(QStringLiteral("background-color: #ffffff; color: #333333;")));
    // Empty content still leaves its two line feeds between the tags.
    QVERIFY(light.contains(QStringLiteral("<div class=\"help-content\">\n\n</div>")));
}

void tst_HelpPage::footerFromSettings()
{
    const QString year = QDate::currentDate().toString(QStringLiteral("yyyy"));
    // Builds a new page on each call, so it sees settings saved in between. It cuts from the
    // footer's start to the first closing div after it, 6 being that tag's length, and so relies
    // on the footer holding no div of its own.
    auto footer = [] {
        const QString page = HelpPage::wrapHtmlWithStyle(QString());
        const qsizetype start = page.indexOf(QStringLiteral("<div class=\"help-footer\">"));
        return page.mid(start, page.indexOf(QStringLiteral("</div>"), start) - start + 6);
    };
    // Must run before the settings below are saved: without them the footer has no link and names
    // the built-in company.
    QCOMPARE(footer(), QStringLiteral("<div class=\"help-footer\"><span>&copy; %1 BRISEL AG</span></div>").arg(year));

    // The address has a path and a query to show that the link's text is the host alone, while the
    // href keeps the whole address with its ampersand escaped. The company name saved next is
    // escaped in the same way.
    TESK::saveSettingsToIni(QStringLiteral("Help"), QStringLiteral("footerUrl"),
                            QStringLiteral("https://www.example.com/hilfe?a=1&b=2"));
    TESK::saveSettingsToIni(QStringLiteral("Help"), QStringLiteral("footerCompany"), QStringLiteral("Müller & Co"));
    QCOMPARE(footer(), QStringLiteral("<div class=\"help-footer\"><a href=\"https://www.example.com/hilfe?a=1&amp;b=2\" "
                                      "target=\"_blank\">www.example.com</a><span>&copy; %1 Müller &amp; Co</span></div>")
                           .arg(year));
}

TESK_TEST_MAIN(tst_HelpPage)
#include "tst_helppage.moc"
