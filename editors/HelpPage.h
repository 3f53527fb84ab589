#pragma once

#include <QString>

// The help pages of the application as HTML: a small Markdown subset turned into a fragment,
// and the styled page around it that the help browser shows and the server stores. Nothing is
// escaped (stored pages use raw HTML); the page forbids scripts instead.
namespace HelpPage {

// Headings, emphasis, code, links, bullet lists, pipe tables, quotes, rules and paragraphs.
// Linear in the text's length, whatever the text.
QString convertMarkdownToHtml(const QString &markdown);

// The complete page: header with the text logo, the fragment unchanged but for its meta
// elements, which show as text, footer with the
// maker's address ("Help/footerUrl") and company ("Help/footerCompany") from settings.ini.
// Colours follow the theme in force at the call.
QString wrapHtmlWithStyle(const QString &content);

} // namespace HelpPage
