/*
 * Moves a report template between its zipped form, an unpacked folder on disk and a DOM tree in
 * memory. unzipDocument fills the folder, readTemplateFile loads its content.xml into
 * m_contentDocument, and pruefeBarcode and readElementsFromDocument then work on DOM nodes such as
 * that tree's. DOM handles are shared, so edits to collected elements change the tree itself.
 * Nothing here writes the tree back: content.xml must be saved into the folder before zipDocument
 * packs it. appendToManifestFile and searchDiagramVars read the folder, not the tree, so they need
 * the unpacked package but no loaded document.
 */
#include "TemplateParser.h"
#include "DocumentsLogging.h"

#include "FileTransfer.h"
#include "Logger.h"
#include "TemplateVariables.h"
#include "XmlDocument.h"
#include "ZipUnzip.h"

#include <QDebug>
#include <QDir>
#include <QDomNodeList>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

namespace {

// Level 2 gives "[P2[", the text that opens a block; closingMarker(2) gives the matching "]P2]".
QString openingMarker(int level)
{
    return QStringLiteral("[P%1[").arg(level);
}

QString closingMarker(int level)
{
    return QStringLiteral("]P%1]").arg(level);
}

} // namespace

TemplateParser::TemplateParser(QString directory, QString fileName)
    : m_fileName(std::move(fileName))
    , m_directory(std::move(directory))
{
}

// isSpreadsheet and isTextDocument compare this whole string, so "a.ods" counts as a spreadsheet,
// while "a.b.ods" yields "b.ods" and counts as neither.
QString TemplateParser::getSuffix() const
{
    return QFileInfo(m_fileName).completeSuffix();
}

QString TemplateParser::getFilePath() const
{
    return m_directory + QLatin1Char('/') + m_fileName;
}

QString TemplateParser::getDocumentBaseName() const
{
    return QFileInfo(m_fileName).baseName();
}

QString TemplateParser::getDocumentWithEnding() const
{
    return getDocumentBaseName() + QLatin1Char('.') + QFileInfo(m_fileName).suffix();
}

QString TemplateParser::packageDirectory() const
{
    return m_directory + QLatin1Char('/') + getDocumentBaseName();
}

// The target folder is built from workDirectory, while packageDirectory uses m_directory; the two
// must name the same directory for the later reads to find the package.
bool TemplateParser::unzipDocument(const QString &workDirectory)
{
    return ZipUnzip().unzipArchiv(workDirectory, getDocumentWithEnding(),
                                  workDirectory + QLatin1Char('/') + getDocumentBaseName());
}

bool TemplateParser::readTemplateFile()
{
    m_contentDocument = QDomDocument();
    const QString path = QDir::toNativeSeparators(packageDirectory() + QStringLiteral("/content.xml"));
    // A missing file is logged here and again by the failed open below, which is what returns
    // false.
    if (!QFileInfo::exists(path))
        Logger::instance()->log(3, QStringLiteral("file doesnt exists."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Logger::instance()->log(3, QStringLiteral("Cannot open content xml"));
        return false;
    }
    if (!XmlDocument::parse(file.readAll(), &m_contentDocument, nullptr, QStringLiteral("content.xml"))) {
        Logger::instance()->log(3, QStringLiteral("Failed to setContent!"));
        return false;
    }
    return true;
}

// Walks depth first and swaps each text node holding "BARCODE_" for a picture frame whose
// reference is the node's whole text, surrounding words included. A null or childless node is left
// as it is.
void TemplateParser::pruefeBarcode(QDomNode node)
{
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isElement())
            pruefeBarcode(child);
        if (!child.isText())
            continue;
        const QString text = child.nodeValue();
        if (!text.contains(QLatin1String("BARCODE_")))
            continue;
        QDomElement frame = createImageFrame(child.ownerDocument(), QStringLiteral("Barcode"), text);
        // ISSN codes get a fixed size here; for other barcodes the frame carries no width or
        // height.
        if (text.contains(QLatin1String("BARCODE_ISSN"))) {
            qCDebug(lcDocuments) << "BARCODE_ISSN ";
            frame.setAttribute(QStringLiteral("svg:height"), QStringLiteral("0.83 cm"));
            frame.setAttribute(QStringLiteral("svg:width"), QStringLiteral("5.19 cm"));
        }
        node.replaceChild(frame, child);
        // The walk goes on after the frame: a second barcode in the same paragraph is one too.
        child = frame;
    }
}

// Tests the whole text of a row, paragraph or span, descendants included, then goes down into the
// child with fresh flags. The order open, append, close keeps the elements that hold the markers
// in the block: with "[P2[" in row 3 and "]P2]" in row 5, rows 3, 4 and 5 are collected; with both
// in row 3, that row alone. Calls add to m_levelElements without clearing it.
void TemplateParser::readElementsFromDocument(const QDomElement &element)
{
    // Flags of this child list only: a block lies among the children of one element.
    std::array<bool, 5> open{};
    const bool spreadsheet = isSpreadsheet();
    const bool textDocument = isTextDocument();
    for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (!node.isElement())
            continue;
        const QDomElement child = node.toElement();
        const QString name = child.tagName();
        const bool carrier = (spreadsheet && name.contains(QLatin1String("table:table-row")))
                             || (textDocument && (name == QLatin1String("text:p") || name == QLatin1String("text:span")));
        const QString text = carrier ? child.text() : QString();
        if (carrier) {
            for (int level = 1; level <= 5; ++level) {
                if (!text.contains(openingMarker(level)))
                    continue;
                // Only the first level-1 block is the position block.
                if (level > 1 || m_levelElements[0].isEmpty())
                    open[level - 1] = true;
            }
        }
        // A spreadsheet block takes rows alone, but a text document block takes whatever element
        // lies between the markers, such as a table between two paragraphs. Levels are
        // independent, so a row of a level-2 block inside level 1 goes into both lists.
        if ((spreadsheet && carrier) || textDocument) {
            for (int level = 1; level <= 5; ++level) {
                if (open[level - 1])
                    m_levelElements[level - 1].append(child);
            }
        }
        if (carrier) {
            for (int level = 1; level <= 5; ++level) {
                if (text.contains(closingMarker(level)))
                    open[level - 1] = false;
            }
        }
        readElementsFromDocument(child);
    }
}

// The frame is returned unattached; it belongs to `document` and shows up once the caller inserts
// it there.
QDomElement TemplateParser::createImageFrame(QDomDocument document, const QString &name, const QString &reference)
{
    QDomElement frame = document.createElement(QStringLiteral("draw:frame"));
    frame.setAttribute(QStringLiteral("text:anchor-type"), QStringLiteral("paragraph"));
    frame.setAttribute(QStringLiteral("draw:name"), name);
    frame.setAttribute(QStringLiteral("draw:z-index"), QStringLiteral("0"));
    QDomElement image = document.createElement(QStringLiteral("draw:image"));
    image.setAttribute(QStringLiteral("xlink:actuate"), QStringLiteral("onLoad"));
    image.setAttribute(QStringLiteral("xlink:show"), QStringLiteral("embed"));
    image.setAttribute(QStringLiteral("xlink:type"), QStringLiteral("simple"));
    image.setAttribute(QStringLiteral("xlink:href"), reference);
    frame.appendChild(image);
    return frame;
}

QList<QDomElement> TemplateParser::getElementsByLevel(int level) const
{
    if (level < 1 || level > 5)
        return {};
    return m_levelElements[level - 1];
}

// Works on the file on disk and leaves it untouched when it can't be read, has another root
// element or already lists fullPath.
void TemplateParser::appendToManifestFile(const QString &mediaType, const QString &fullPath)
{
    const QString path = packageDirectory() + QStringLiteral("/META-INF/manifest.xml");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcDocuments) << "cannot open manifest file.";
        return;
    }
    QDomDocument manifest;
    XmlDocument::setContent(file.readAll(), &manifest, QStringLiteral("META-INF/manifest.xml"));
    file.close();
    QDomElement root = manifest.documentElement();
    if (root.tagName() != QLatin1String("manifest:manifest"))
        return;
    // One entry per file: a picture shown by several frames is registered once.
    const QDomNodeList entries = root.elementsByTagName(QStringLiteral("manifest:file-entry"));
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).toElement().attribute(QStringLiteral("manifest:full-path")) == fullPath)
            return;
    }
    QDomElement entry = manifest.createElement(QStringLiteral("manifest:file-entry"));
    entry.setAttribute(QStringLiteral("manifest:media-type"), mediaType);
    entry.setAttribute(QStringLiteral("manifest:full-path"), fullPath);
    root.appendChild(entry);

    // The old manifest stays in place until commit. The text stream buffers, so it is flushed
    // before that; otherwise the end of the XML could be missing from the new file.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        qCDebug(lcDocuments) << "cannot open manifest file.";
        return;
    }
    QTextStream stream(&out);
    manifest.save(stream, 0);
    stream.flush();
    out.commit();
}

QStringList TemplateParser::searchDiagramVars() const
{
    QFile file(packageDirectory() + QStringLiteral("/content.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QDomDocument document;
    XmlDocument::setContent(file.readAll(), &document, QStringLiteral("content.xml"));
    QStringList names;
    int blocks = 0;
    const QString serialized = document.toString(1);
    for (const QStringView line : QStringView(serialized).split(QLatin1Char('\n'))) {
        // Counts lines, not markers, and does so before the scan: the line with the second marker
        // already yields its variables, even those left of the marker.
        if (line.contains(openingMarker(1)))
            ++blocks;
        if (blocks > 1 && line.contains(QLatin1Char('@')))
            names += TemplateVariables::takeVariables(line.toString());
    }
    return names;
}

bool TemplateParser::zipDocument(const QString &workDirectory, const QString &destination)
{
    Logger::instance()->log(1, QStringLiteral("Packing document."));
    Logger::instance()->log(1, QStringLiteral("Destination file %1").arg(destination));
    // Packed beside the package under the destination's name (never the package folder's).
    QString packedName = QFileInfo(destination).fileName();
    // For the template "report.ods" a destination "/out/report" would clash with the package
    // folder "report", so the archive is named "report.packed" in the work directory.
    if (packedName == getDocumentBaseName())
        packedName += QStringLiteral(".packed");
    const QString packed = workDirectory + QLatin1Char('/') + packedName;
    bool done = ZipUnzip().zipFileArchiv(workDirectory, getDocumentBaseName(), QFileInfo(packed));
    if (done) {
        // The archive is loaded whole into memory and written to the destination from there; the
        // packed file stays in the work directory.
        QFile archive(packed);
        QString error;
        done = archive.open(QIODevice::ReadOnly)
               && FileTransfer::writeFileAtomically(destination, archive.readAll(), &error);
        if (!done)
            Logger::instance()->log(3, QStringLiteral("Cannot write %1: %2").arg(destination, error));
    }
    if (!done)
        Logger::instance()->log(3, QStringLiteral("Failed to pack document. ABORT!"));
    return done;
}
