/*
 * Turns XML bytes into a QDomDocument and back, with a bound on the nesting depth on both ways in.
 * parse builds the tree itself from stream reader tokens and counts levels as it goes; setContent
 * leaves the building to Qt's parser, so it has nestedTooDeep scan the raw bytes beforehand. Both
 * empty the target first, and both report a refused depth through reportDepth.
 */
#include "XmlDocument.h"

#include "DocumentsLogging.h"
#include "XmlNesting.h"

#include <QDomElement>
#include <QIODevice>
#include <QTextStream>
#include <QXmlStreamReader>

namespace XmlDocument {

namespace {

void reportDepth(const QString &name, qint64 line)
{
    qCWarning(lcDocuments, "XmlDocument: %s nested deeper than %d levels (line %lld) refused",
              qPrintable(name.isEmpty() ? QStringLiteral("document part") : name), maxDepth,
              static_cast<long long>(line));
}

} // namespace

bool nestedTooDeep(const QByteArray &text, const QString &name)
{
    qint64 line = 0;
    if (!XmlNesting::deeperThan(text, maxDepth, &line))
        return false;
    reportDepth(name, line);
    return true;
}

bool setContent(const QByteArray &text, QDomDocument *document, const QString &name)
{
    *document = QDomDocument();
    // The order matters: the && keeps text that nests too deep from reaching Qt's recursive tree
    // at all.
    return !nestedTooDeep(text, name) && document->setContent(text);
}

// `current` is the node that takes the next child; while null, it stands for the document. Start
// tags move it down, end tags back up to the parent. Tokens without a case, such as a DTD, leave
// no node.
bool parse(const QByteArray &text, QDomDocument *document, QString *error, const QString &name)
{
    *document = QDomDocument();
    QXmlStreamReader reader(text);
    reader.setNamespaceProcessing(false);
    // A new QDomDocument gets its data only when the first node is created, so a copy taken
    // before would stay a null node: the document itself is taken only once it has it.
    QDomNode current;
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            // UTF-8 is declared whatever the source named, since the tree holds decoded text and
            // is written as UTF-8. A source without a declaration gets none.
            if (!reader.documentVersion().isEmpty())
                document->appendChild(document->createProcessingInstruction(
                    QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
            break;
        case QXmlStreamReader::StartElement: {
            // With maxDepth at 256, the 257th open element raises an error before its node exists.
            // That makes atEnd() true, so the loop ends and the error branch below empties the
            // document.
            if (++depth > maxDepth) {
                reader.raiseError(QStringLiteral("nested deeper than %1 levels").arg(maxDepth));
                reportDepth(name, reader.lineNumber());
                break;
            }
            QDomElement element = document->createElement(reader.qualifiedName().toString());
            for (const QXmlStreamAttribute &attribute : reader.attributes())
                element.setAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
            current = (current.isNull() ? QDomNode(*document) : current).appendChild(element);
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            current = current.parentNode();
            break;
        case QXmlStreamReader::Characters: {
            if (current.isNull() || current.isDocument())
                break; // blanks between the declaration and the document element
            // Neighbouring pieces (text, a CDATA section) stay one text node, as in the file.
            QDomNode last = current.lastChild();
            if (last.isText() && !last.isCDATASection())
                last.setNodeValue(last.nodeValue() + reader.text().toString());
            else
                current.appendChild(document->createTextNode(reader.text().toString()));
            break;
        }
        case QXmlStreamReader::Comment:
            (current.isNull() ? QDomNode(*document) : current)
                .appendChild(document->createComment(reader.text().toString()));
            break;
        case QXmlStreamReader::ProcessingInstruction:
            (current.isNull() ? QDomNode(*document) : current)
                .appendChild(document->createProcessingInstruction(reader.processingInstructionTarget().toString(),
                                                                   reader.processingInstructionData().toString()));
            break;
        default:
            break;
        }
    }
    // Input that stops early, with elements still open, also lands here, so no half-built tree is
    // returned.
    if (reader.hasError()) {
        if (error)
            *error = QStringLiteral("%1 (line %2, column %3)")
                         .arg(reader.errorString())
                         .arg(reader.lineNumber())
                         .arg(reader.columnNumber());
        *document = QDomDocument();
        return false;
    }
    return true;
}

QByteArray serialize(const QDomNode &node)
{
    QByteArray bytes;
    QTextStream stream(&bytes, QIODevice::WriteOnly);
    // An indent of -1 adds no line breaks; 0 would still put some in.
    node.save(stream, -1);
    stream.flush();
    return bytes;
}

// The device must already be open for writing and stays open. Flushing before the status check
// lets a failed write of buffered text count.
bool write(const QDomNode &node, QIODevice *device)
{
    QTextStream stream(device);
    node.save(stream, -1);
    stream.flush();
    return stream.status() == QTextStream::Ok;
}

} // namespace XmlDocument
