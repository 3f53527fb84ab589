/*
 * Measures element nesting with a depth counter instead of recursion, over a DOM tree by its
 * child, sibling and parent links and over raw text by stream tokens; both text overloads share
 * one loop.
 */
#include "XmlNesting.h"

#include <QDomNode>
#include <QXmlStreamReader>

namespace XmlNesting {

namespace {

bool streamDeeperThan(QXmlStreamReader &reader, int limit, qint64 *line)
{
    // With namespaces on, an undeclared prefix is an error that would end the reading before
    // deeper elements are seen.
    reader.setNamespaceProcessing(false);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // With limit 2, the third start tag of <a><b><c> makes depth 3 and answers true.
        if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::StartElement && ++depth > limit) {
            if (line)
                *line = reader.lineNumber();
            return true;
        }
    }
    // A syntax error also ends the loop, so false covers only the part read.
    return false;
}

} // namespace

bool deeperThan(const QDomNode &root, int limit)
{
    int depth = 0;
    QDomNode node = root;
    while (!node.isNull()) {
        if (depth > limit && node.isElement())
            return true;
        const QDomNode child = node.firstChild();
        if (!child.isNull()) {
            node = child;
            ++depth;
            continue;
        }
        // Up to the nearest level that has a next sibling; done when that is the root's.
        while (node != root && node.nextSibling().isNull()) {
            node = node.parentNode();
            --depth;
        }
        // Back at the root: its own siblings are not part of the search.
        if (node == root)
            return false;
        node = node.nextSibling();
    }
    return false;
}

bool deeperThan(const QByteArray &text, int limit, qint64 *line)
{
    QXmlStreamReader reader(text);
    return streamDeeperThan(reader, limit, line);
}

bool deeperThan(const QString &text, int limit, qint64 *line)
{
    QXmlStreamReader reader(text);
    return streamDeeperThan(reader, limit, line);
}

} // namespace XmlNesting
