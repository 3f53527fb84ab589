#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QString>

class QIODevice;

// Reading and writing the XML parts of an OpenDocument package without losing a character of
// their text. QDomDocument's own parser drops text nodes that hold only blanks (the blank
// between two spans of a paragraph), and an indented save adds blanks and line feeds inside
// paragraphs; both change what the office suite shows.
namespace XmlDocument {

// The deepest nesting taken from a document part that comes from outside. Office documents
// stay far below it (a table in a list in a frame in a table is some twenty levels), and the
// DOM's own copies, saves and releases recurse per level: thousands of levels would overflow
// the thread's stack.
constexpr int maxDepth = 256;

// Parses without namespace processing: element and attribute names keep their prefixes, and
// namespace declarations stay attributes. False (with the parser's message) when the text is
// not well formed or nests deeper than maxDepth; the document is then empty. `name` names the
// part in the diagnostic line of a refused nesting.
bool parse(const QByteArray &text, QDomDocument *document, QString *error = nullptr,
           const QString &name = QString());

// QDomDocument's own parser (its white-space handling is what the line scans read), after the
// same nesting bound. False when the text nests too deep or is not well formed.
bool setContent(const QByteArray &text, QDomDocument *document, const QString &name);

// Whether the text nests deeper than maxDepth, with one diagnostic line naming `name` when it
// does; a text that is not well formed is left to the parser.
bool nestedTooDeep(const QByteArray &text, const QString &name);

// Writes a node as UTF-8 with no added white space: its text stays as it is.
QByteArray serialize(const QDomNode &node);
bool write(const QDomNode &node, QIODevice *device);

} // namespace XmlDocument
