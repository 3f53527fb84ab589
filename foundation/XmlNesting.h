#pragma once

#include <QByteArray>
#include <QString>

class QDomNode;

// How deep the elements of an XML text or document from outside nest, found without recursion:
// the DOM's own saves, copies and releases recurse per level, and its parser slows down with
// every level, so a reader bounds the nesting before it builds or walks a document.
namespace XmlNesting {

// Whether any element lies more than `limit` levels below the node (its children are one
// level below it). Left at the first element beyond.
bool deeperThan(const QDomNode &root, int limit);

// Whether any element of the text lies more than `limit` levels deep (the document element is
// level 1). Read as a stream and left at the first element beyond, whose line goes to `line`;
// a text that is not well formed is its parser's to refuse.
bool deeperThan(const QByteArray &text, int limit, qint64 *line = nullptr);
bool deeperThan(const QString &text, int limit, qint64 *line = nullptr);

} // namespace XmlNesting
