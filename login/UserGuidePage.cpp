/*
 * Builds the guide's HTML from strings: page() has QTextDocument parse the Markdown, puts the
 * output of header() before the result and closes the body which that header opened. header()
 * fills one style template with one of two colour sets. Neither function keeps state, so a change
 * of theme means building the page again with the other flag.
 */
#include "UserGuidePage.h"

#include <QTextDocument>

namespace UserGuidePage {

namespace {

// %1 page, %2 text, %3 headings, %4 code, %5 rules and cell borders, %6 table header.
const char pageHeader[] =
        "<!DOCTYPE html><html><head><meta charset='UTF-8'><style>"
        "body { font-family: 'Segoe UI', Arial, sans-serif; font-size: 10pt;   background-color: %1; color: %2; line-height: 1.6; padding: 20px 40px; }"
        "h1, h2, h3, h4 { color: %3; margin-top: 1em; }"
        "h1 { border-bottom: 2px solid #e5a833; padding-bottom: 6px; }"
        "h2 { border-bottom: 1px solid %5; padding-bottom: 4px; }"
        "table { border-collapse: collapse; margin: 10px 0; }"
        "th, td { border: 1px solid %5; padding: 6px 10px; }"
        "th { background-color: %6; font-weight: bold; }"
        "code { background-color: %4; padding: 2px 4px; font-size: 9pt; }"
        "pre { background-color: %4; padding: 10px; overflow-x: auto; }"
        "blockquote { border-left: 3px solid #e5a833; padding-left: 12px; margin: 10px 0; }"
        "hr { border: none; border-top: 1px solid %5; margin: 20px 0; }"
        "img { display: none; }"
        "</style></head><body>";

} // namespace

QString header(bool dark)
{
    // The colours are matched to %1 to %6 by position, so both argument lists below must keep the
    // order given at the template. One arg() call takes all six at once; %5 stands in three rules
    // and gets the same colour in each.
    const QString unfilled = QString::fromLatin1(pageHeader);
    if (dark)
        return unfilled.arg(QStringLiteral("#1e1e1e"), QStringLiteral("#d4d4d4"), QStringLiteral("#ffffff"),
                             QStringLiteral("#2d2d30"), QStringLiteral("#3e3e42"), QStringLiteral("#252526"));
    return unfilled.arg(QStringLiteral("#ffffff"), QStringLiteral("#333333"), QStringLiteral("#000000"),
                         QStringLiteral("#f5f5f5"), QStringLiteral("#dddddd"), QStringLiteral("#f8f8f8"));
}

QString page(const QString &markdown, bool dark)
{
    QTextDocument document;
    document.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    return header(dark) + document.toHtml() + QStringLiteral("</body></html>");
}

} // namespace UserGuidePage
