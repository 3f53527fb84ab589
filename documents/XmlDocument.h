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

// Parses without namespace processing: element and attribute names keep their prefixes, and
// namespace declarations stay attributes. False (with the parser's message) when the text is
// not well formed; the document is then empty.
bool parse(const QByteArray &text, QDomDocument *document, QString *error = nullptr);

// Writes a node as UTF-8 with no added white space: its text stays as it is.
QByteArray serialize(const QDomNode &node);
bool write(const QDomNode &node, QIODevice *device);

} // namespace XmlDocument
