/*
 * Builds an office document from a template and a data file, working on private copies. start()
 * wraps run(), which unpacks the package, lifts the level-1 block out of the content, writes one
 * filled copy of it per data position to position.xml, fills the remaining variables of content
 * and styles, splices the positions back in and zips the result. The data reader holds the values
 * of the current position and of the header, so the order of its reads decides which values an
 * expansion sees.
 */
#include "ReportGenerator.h"
#include "DocumentsLogging.h"

#include "DiagramData.h"
#include "FileTransfer.h"
#include "GuiThreadCall.h"
#include "Logger.h"
#include "SedParser.h"
#include "TemplateParser.h"
#include "XmlDocument.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QDomNodeList>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSharedPointer>
#include <QTemporaryDir>

namespace {

// mergeFiles() searches the saved bytes for exactly this text, so it must stay the serialised form
// of the empty POSITION-1 element that run() inserts.
const QByteArray s_placeholder = QByteArrayLiteral("<POSITION-1/>");

// A relative name is a file of the transfer directory, an absolute one is used as given.
QString sourcePath(const QString &name)
{
    return QFileInfo(name).isAbsolute() ? name : FileTransfer::transferDir() + QLatin1Char('/') + name;
}

} // namespace

ReportGenerator::ReportGenerator(QString templateFile, QString dataFile, QString outputFile)
    // One private directory per report: reports of two connections never share files.
    : m_workDir(std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/repgen_")
                                                + QString::number(QCoreApplication::applicationPid())
                                                + QStringLiteral("_XXXXXX")))
    , m_workingDir(m_workDir->path())
    , m_templateFileName(QFileInfo(templateFile).fileName())
    , m_dataFileName(QFileInfo(dataFile).fileName())
    , m_outputFile(std::move(outputFile))
{
    copyFilesToWorkingDir(templateFile, dataFile);
    m_templateParser = std::make_unique<TemplateParser>(m_workingDir, m_templateFileName);
    m_sedParser = std::make_unique<SedParser>(m_workingDir, m_dataFileName);
}

ReportGenerator::~ReportGenerator() = default;

// The level belongs to the shared logger, so it holds for all reports at once; it also decides
// whether cleanWorkspace() keeps the files.
void ReportGenerator::setLogLevel(int level)
{
    Logger::instance()->setLevel(level);
}

int ReportGenerator::getLogLevel()
{
    return Logger::instance()->level();
}

void ReportGenerator::copyFilesToWorkingDir(const QString &templateFile, const QString &dataFile)
{
    Logger::instance()->log(1, QStringLiteral("Working directory: %1").arg(m_workingDir));
    if (!m_workDir->isValid())
        return;
    // Only the file name names a copy, so a name sent with "../" cannot write elsewhere.
    if (!m_dataFileName.isEmpty())
        QFile::copy(sourcePath(dataFile), m_workingDir + QLatin1Char('/') + m_dataFileName);
    if (!m_templateFileName.isEmpty())
        QFile::copy(sourcePath(templateFile), m_workingDir + QLatin1Char('/') + m_templateFileName);
}

// Resolves the output name to a path under the transfer directory, or gives an empty string when
// it does not lie there. With "/srv/transfer" as that directory, "../r.ods" cleans to "/srv/r.ods"
// and is refused.
QString ReportGenerator::destinationPath() const
{
    const QString dir = QDir::cleanPath(FileTransfer::transferDir());
    const QString candidate =
        QDir::cleanPath(QDir::isAbsolutePath(m_outputFile) ? m_outputFile : dir + QLatin1Char('/') + m_outputFile);
    // The slash belongs to the comparison: without it "/srv/transfer2/r.ods" would pass as a path
    // below "/srv/transfer".
    if (!candidate.startsWith(dir + QLatin1Char('/')))
        return QString();
    // The folder it goes into must lie in the transfer directory too, links resolved.
    const QFileInfo target(candidate);
    const QString canonicalDir = QFileInfo(dir).canonicalFilePath();
    const QString folder = QFileInfo(target.absolutePath()).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist, so a target folder must already
    // be there.
    if (canonicalDir.isEmpty() || folder.isEmpty()
        || (folder != canonicalDir && !folder.startsWith(canonicalDir + QLatin1Char('/'))))
        return QString();
    return folder + QLatin1Char('/') + target.fileName();
}

// Closing the reader and cleaning up happen whether run() succeeded or not. Below log level 2 the
// working directory is gone afterwards, so a generator serves one report.
bool ReportGenerator::start()
{
    const bool written = run();
    m_sedParser->closeFile();
    cleanWorkspace();
    return written;
}

bool ReportGenerator::run()
{
    if (!m_workDir->isValid()) {
        Logger::instance()->log(3, QStringLiteral("Cannot create the working directory: %1").arg(m_workDir->errorString()));
        return false;
    }
    const QString destination = destinationPath();
    if (destination.isEmpty()) {
        Logger::instance()->log(3, QStringLiteral("Output file %1 lies outside the transfer directory").arg(m_outputFile));
        return false;
    }
    if (!m_templateParser->unzipDocument(m_workingDir)) {
        Logger::instance()->log(3, QStringLiteral("Failed to extract Template. ABORT!"));
        return false;
    }
    // Without its content the package would become an empty document.
    if (!m_templateParser->readTemplateFile())
        return false;
    // QDom copies are handles to one tree: changes made through content are what saveTemplate()
    // later writes.
    QDomDocument content = m_templateParser->contentDocument();
    m_templateParser->pruefeBarcode(content);
    m_templateParser->readElementsFromDocument(content.documentElement());

    // The position block leaves the content; the placeholder marks where the positions go.
    const QList<QDomElement> block = m_templateParser->getElementsByLevel(1);
    if (!block.isEmpty()) {
        // The placeholder goes in while the first element still marks the place. The removed
        // elements live on through their handles and serve as the pattern for the positions.
        const QDomElement first = block.first();
        first.parentNode().insertBefore(content.createElement(QStringLiteral("POSITION-1")), first);
        for (QDomElement element : block)
            element.parentNode().removeChild(element);
    }

    if (!createOpenDocumentSpreadsheet())
        return false;
    // After the positions, so that the footer values are known too.
    expandVarsKopf(content.documentElement());
    if (!saveTemplate())
        return false;
    if (!replaceVarsInStylesFile())
        return false;
    if (!mergeFiles())
        return false;
    return m_templateParser->zipDocument(m_workingDir, destination);
}

// Writes position.xml: the level-1 block is gathered under a helper root and serialised, then for
// each position parsed again, filled by appendLevelsToXml() and written between an opening and a
// closing root line. If the template has no such block, the root pairs stay empty and mergeFiles()
// does not read them.
bool ReportGenerator::createOpenDocumentSpreadsheet()
{
    const QList<QDomElement> block = m_templateParser->getElementsByLevel(1);
    QFile positions(m_templateParser->packageDirectory() + QStringLiteral("/position.xml"));
    if (!positions.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Logger::instance()->log(3, QStringLiteral("Cannot open file positions.xml"));
        return false;
    }
    // Serialised once, parsed afresh for every position: each copy starts from the template.
    QDomDocument bufferDocument;
    QDomElement bufferRoot = bufferDocument.createElement(QStringLiteral("root"));
    bufferDocument.appendChild(bufferRoot);
    for (const QDomElement &element : block)
        bufferRoot.appendChild(bufferDocument.importNode(element, true));
    const QByteArray buffer = XmlDocument::serialize(bufferRoot);

    const QString suffix = m_templateParser->getSuffix();
    m_sedParser->readKopfFromSed(suffix);
    while (m_sedParser->readPosFromSed(suffix)) {
        QDomDocument copy;
        XmlDocument::parse(buffer, &copy);
        QDomElement root = copy.documentElement();
        appendLevelsToXml(m_sedParser->currentPosition(), 0, 0, 0, root);
        // The merge joins the lines between the root tags with the line feeds they hold.
        positions.write("<root>\n");
        for (QDomNode child = root.firstChild(); !child.isNull(); child = child.nextSibling())
            positions.write(XmlDocument::serialize(child));
        positions.write("\n</root>\n");
    }
    // Read once more after the last position, so that values standing behind the positions are in
    // place when run() expands the header variables.
    m_sedParser->readKopfFromSed(suffix);
    return positions.error() == QFileDevice::NoError;
}

// Walks the block's rows or paragraphs for one position and keeps the current line number of
// levels 2 to 4. An opener raises its level's number, a closer drops back to the level above, and
// the numbers form the path under which the values are looked up. Formats other than ods and odt
// are left unchanged.
void ReportGenerator::appendLevelsToXml(int position, int lineIndex2, int lineIndex3, int lineIndex4, QDomElement root)
{
    const QString suffix = m_templateParser->getSuffix();
    const bool spreadsheet = suffix == QLatin1String("ods");
    const bool textDocument = suffix == QLatin1String("odt");
    if (!spreadsheet && !textDocument)
        return;
    int &i = lineIndex2;
    int &j = lineIndex3;
    int &k = lineIndex4;
    int level = 1;
    int depth = 0;
    for (QDomNode node = root.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (!node.isElement() || (spreadsheet && node.nodeName() != QLatin1String("table:table-row")))
            continue;
        QDomElement child = node.toElement();
        QString text = child.text();
        if (text.contains(QLatin1String("[P2["))) {
            ++i;
            j = k = 0;
            level = 2;
        }
        if (text.contains(QLatin1String("[P3["))) {
            ++j;
            k = 0;
            level = 3;
        }
        if (text.contains(QLatin1String("[P4["))) {
            ++k;
            level = 4;
        }
        // In position 3, the second level-2 line gives the path "3_2", and its first level-3 line
        // "3_2_1"; a variable @NAME there is looked up as "@3_2_1NAME".
        QStringList path;
        if (k > 0 && level == 4)
            path = {QString::number(position), QString::number(i), QString::number(j), QString::number(k)};
        else if (j > 0 && level == 3)
            path = {QString::number(position), QString::number(i), QString::number(j)};
        else if (i > 0 && level == 2)
            path = {QString::number(position), QString::number(i)};
        else if (position > 0 && level == 1)
            path = {QString::number(position)};
        // The depth is carried from sibling to sibling, since a block may open in one row and
        // close in a later one.
        depth = expandVarsPos(path.join(QLatin1Char('_')), depth, level, child);

        // Closers are looked for after the expansion, so the closing line itself still gets its
        // level's values.
        text = child.text();
        // Only a level's first line adds the copies of the lines after it; the walk reaches
        // them next, and their openers count the line index on.
        if (text.contains(QLatin1String("]P2]"))) {
            // With three level-2 lines in the data, the first adds two copies; they arrive as i =
            // 2 and i = 3 and add none. One line or none gives a number of 0 or less, and
            // insertLevelCopies() does nothing.
            if (i == 1)
                insertLevelCopies(2, m_sedParser->count(position, 0, 0, 0) - 1, child);
            j = k = 0;
            level = 1;
        }
        if (text.contains(QLatin1String("]P3]"))) {
            if (j == 1)
                insertLevelCopies(3, m_sedParser->count(position, i, 0, 0) - 1, child);
            k = 0;
            level = 2;
        }
        if (text.contains(QLatin1String("]P4]"))) {
            if (k == 1)
                insertLevelCopies(4, m_sedParser->count(position, i, j, 0) - 1, child);
            level = 3;
        }
    }

    // Markers go last, as the walk needs them to tell the levels apart. They are cut from the text
    // nodes directly inside paragraphs and spans.
    static const QRegularExpression marker(QStringLiteral("\\[P[1-5]\\[|\\]P[1-5]\\]"));
    for (const QString &tag : {QStringLiteral("text:p"), QStringLiteral("text:span")}) {
        const QDomNodeList elements = root.elementsByTagName(tag);
        for (int e = 0; e < elements.size(); ++e) {
            for (QDomNode text = elements.at(e).firstChild(); !text.isNull(); text = text.nextSibling()) {
                if (text.isText() && text.nodeValue().contains(marker))
                    text.setNodeValue(text.nodeValue().remove(marker));
            }
        }
    }
}

// Adds the level's unfilled template block the given number of times behind `after`, which must
// already be in the tree. The copies still hold variables and markers, so the walk in
// appendLevelsToXml() can number and fill them.
void ReportGenerator::insertLevelCopies(int level, int copies, QDomElement after)
{
    if (copies <= 0)
        return;
    const QList<QDomElement> block = m_templateParser->getElementsByLevel(level);
    QDomNode parent = after.parentNode();
    QDomDocument document = after.ownerDocument();
    for (int copy = 0; copy < copies; ++copy) {
        // Each insert lands directly behind the same element, hence the reverse order: for rows A,
        // B the inserts B then A leave A, B.
        for (auto it = block.crbegin(); it != block.crend(); ++it)
            parent.insertAfter(document.importNode(*it, true), after);
    }
}

// Descends through an element and fills the text nodes that lie in an open block of the given
// level. The depth goes in and comes back out, as markers may stand in different branches. A key
// without a value in the data becomes empty text.
int ReportGenerator::expandVarsPos(const QString &levelPath, int depth, int level, QDomElement element)
{
    const QString opening = QStringLiteral("[P%1[").arg(level);
    const QString closing = QStringLiteral("]P%1]").arg(level);
    static const QRegularExpression variable(QStringLiteral("^(.*)(@([A-Z][A-Z0-9_]+))(.*)$"));
    QDomNode next;
    for (QDomNode node = element.firstChild(); !node.isNull(); node = next) {
        // Taken first: line breaks put after a text are values, never scanned again.
        next = node.nextSibling();
        if (node.hasChildNodes())
            depth = expandVarsPos(levelPath, depth, level, node.toElement());
        if (node.isElement() && node.nodeName() == QLatin1String("draw:frame")) {
            placePicture(node.toElement(), levelPath);
            continue;
        }
        if (!node.isText())
            continue;
        const QString value = node.nodeValue();
        if (value == opening) {
            ++depth;
            continue;
        }
        if (value == closing) {
            --depth;
            continue;
        }
        if (depth != level)
            continue;
        QString text = value;
        QString rest;
        if (text.contains(QLatin1Char('@'))) {
            // The greedy first group finds the last variable, so the text is filled from the back.
            // For "A @X1 B @Y1", @Y1 goes first and "A @X1 B " is matched next. Values collect in
            // rest, which is not searched again, so an '@' inside a value stays as it is.
            for (QRegularExpressionMatch match = variable.match(text); match.hasMatch(); match = variable.match(text)) {
                const QString key = QLatin1Char('@') + levelPath + match.captured(3);
                rest = m_sedParser->positionValues().value(key) + match.captured(4) + rest;
                text = match.captured(1);
                node.setNodeValue(text + rest);
                const QString format = m_sedParser->positionFormats().value(key);
                if (!format.isEmpty())
                    deriveCellStyle(node, format);
            }
        }
        finishText(node, text + rest);
    }
    return depth;
}

// Gives the cell a variant of its style for the format: "ce1" with format "R" becomes "ce1-R", a
// clone whose cell properties, if present, get the background #ff8080. Formats other than R, G and
// O leave the clone's background unchanged. The cell lies in a position's copy, but the style goes
// into the content document, so positions must be filled before saveTemplate() writes it.
void ReportGenerator::deriveCellStyle(const QDomNode &textNode, const QString &format)
{
    QDomElement cell = textNode.parentNode().parentNode().toElement();
    if (cell.isNull())
        return;
    const QString baseName = cell.attribute(QStringLiteral("table:style-name"));
    const QString derivedName = baseName + QLatin1Char('-') + format;
    if (!m_stylesIndexed) {
        // The content's styles change only here, so one index serves the whole report.
        const QDomNodeList styles = m_templateParser->contentDocument().elementsByTagName(QStringLiteral("style:style"));
        for (int s = 0; s < styles.size(); ++s) {
            const QDomElement style = styles.at(s).toElement();
            m_styles.insert(style.attribute(QStringLiteral("style:name")), style);
        }
        m_stylesIndexed = true;
    }
    const QDomElement base = m_styles.value(baseName);
    // A second cell with the same style and format finds the variant in the index and reuses it.
    if (!m_styles.contains(derivedName) && !base.isNull()) {
        qCDebug(lcDocuments) << "No element found using " << base.tagName();
        QDomElement derived = base.cloneNode(true).toElement();
        derived.setAttribute(QStringLiteral("style:name"), base.attribute(QStringLiteral("style:name")) + QLatin1Char('-') + format);
        static const QHash<QString, QString> colours{{QStringLiteral("R"), QStringLiteral("#ff8080")},
                                                     {QStringLiteral("G"), QStringLiteral("#94bd5e")},
                                                     {QStringLiteral("O"), QStringLiteral("#ffcc99")}};
        QDomElement properties = derived.firstChildElement(QStringLiteral("style:table-cell-properties"));
        if (colours.contains(format) && !properties.isNull())
            properties.setAttribute(QStringLiteral("fo:background-color"), colours.value(format));
        base.parentNode().insertBefore(derived, base);
        m_styles.insert(derivedName, derived);
        qCDebug(lcDocuments) << "parentStyleElement.attribute: " << derivedName;
    }
    cell.setAttribute(QStringLiteral("table:style-name"), derivedName);
}

// Puts the picture named in the data into a template frame: erseteImage() supplies two entries,
// used here as media type and source name, then the file is copied into the package, the frame
// sized and the manifest extended. If the source cannot be used, the original references are put
// back.
void ReportGenerator::placePicture(QDomElement frame, const QString &levelPath)
{
    // The template's references and size stay unless a picture is really placed.
    QList<QDomElement> images;
    QStringList references;
    for (QDomElement image = frame.firstChildElement(QStringLiteral("draw:image")); !image.isNull();
         image = image.nextSiblingElement(QStringLiteral("draw:image"))) {
        images.append(image);
        references.append(image.attribute(QStringLiteral("xlink:href")));
    }
    const QStringList list = m_sedParser->erseteImage(frame, levelPath);
    if (list.size() < 2)
        return;
    const auto keepTemplate = [&]() {
        for (int n = 0; n < images.size(); ++n)
            images[n].setAttribute(QStringLiteral("xlink:href"), references.at(n));
    };
    // A picture the data file names is taken from the transfer directory only.
    const QString source = list.at(1).isEmpty() ? QString() : FileTransfer::resolveInTransferDir(list.at(1));
    const QSize pixels = source.isEmpty() ? QSize() : QImageReader(source).size();
    if (!pixels.isValid() || pixels.isEmpty()) {
        keepTemplate();
        return;
    }
    const QString pictures = m_templateParser->packageDirectory() + QStringLiteral("/Pictures");
    QString name = m_pictureNames.value(source);
    if (name.isEmpty()) {
        name = uniquePictureName(pictures, QFileInfo(source).fileName());
        QDir().mkpath(pictures);
        if (!QFile::copy(source, pictures + QLatin1Char('/') + name)) {
            keepTemplate();
            return;
        }
        m_pictureNames.insert(source, name);
    }
    // Reckons 600 dots to the inch: 1200 dots give 1200 * 2.54 / 600 = 5.08 cm.
    const auto centimetres = [](int dots) {
        return QString::number(double(float(dots * 2.54 / 600)), 'g', 6) + QStringLiteral(" cm");
    };
    frame.setAttribute(QStringLiteral("svg:height"), centimetres(pixels.height()));
    frame.setAttribute(QStringLiteral("svg:width"), centimetres(pixels.width()));
    for (QDomElement &image : images)
        image.setAttribute(QStringLiteral("xlink:href"), QStringLiteral("Pictures/") + name);
    m_templateParser->appendToManifestFile(list.at(0), QStringLiteral("Pictures/") + name);
}

QString ReportGenerator::uniquePictureName(const QString &folder, const QString &fileName) const
{
    // Two pictures of one name from different folders each keep their own file.
    const QFileInfo info(fileName);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString name = fileName;
    // Numbers start at 2: if "logo.png" is taken, the next tries are "logo-2.png" and
    // "logo-3.png".
    for (int n = 2; QFileInfo::exists(folder + QLatin1Char('/') + name); ++n)
        name = base + QLatin1Char('-') + QString::number(n) + suffix;
    return name;
}

// Last step for a filled text: splits it at line-break marks or, in a spreadsheet, marks the cell
// of a numeric text as a number so that it can be calculated with. A text that is split is not
// treated as a number.
void ReportGenerator::finishText(QDomNode node, const QString &full)
{
    static const QString lineBreak = QStringLiteral("<line-break>");
    if (full.contains(lineBreak)) {
        const QStringList pieces = full.split(lineBreak);
        node.setNodeValue(pieces.first());
        QDomNode parent = node.parentNode();
        QDomDocument document = node.ownerDocument();
        QDomNode last = node;
        // For the pieces A and B the node keeps A, followed by a break element and a new text node
        // with B; `last` moves along so that the order holds.
        for (int n = 1; n < pieces.size(); ++n) {
            last = parent.insertAfter(document.createElement(QStringLiteral("text:line-break")), last);
            last = parent.insertAfter(document.createTextNode(pieces.at(n)), last);
        }
        qCDebug(lcDocuments) << "LINEBRK";
        return;
    }
    if (m_templateParser->getSuffix() != QLatin1String("ods") || !SedParser::isNumber(full))
        return;
    QDomElement cell = node.parentNode().parentNode().toElement();
    if (cell.isNull())
        return;
    // The value attribute needs '.' as decimal point and no groups: "1.234,50" is stored as
    // "1234.50", while the shown text stays as it is.
    const QString machine = QString(full).remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.')).simplified();
    cell.setAttribute(QStringLiteral("office:value-type"), QStringLiteral("float"));
    cell.setAttribute(QStringLiteral("calcext:value-type"), QStringLiteral("float"));
    cell.setAttribute(QStringLiteral("office:value"), machine);
}

// Fills header variables in content and styles alike, from the last one in a text to the first as
// expandVarsPos() does, but without levels: the key is the variable as written, '@' included.
void ReportGenerator::expandVarsKopf(QDomElement element)
{
    static const QRegularExpression variable(QStringLiteral("^(.*)(@[A-Z][A-Z0-9_]+)(.*)$"));
    QDomNode next;
    for (QDomNode node = element.firstChild(); !node.isNull(); node = next) {
        next = node.nextSibling();
        if (node.hasChildNodes())
            expandVarsKopf(node.toElement());
        if (!node.isText())
            continue;
        QString text = node.nodeValue();
        QString rest;
        if (text.contains(QLatin1Char('@'))) {
            for (QRegularExpressionMatch match = variable.match(text); match.hasMatch(); match = variable.match(text)) {
                const QString key = match.captured(2);
                rest = m_sedParser->headerValues().value(key) + match.captured(3) + rest;
                text = match.captured(1);
                // On success this call ends, as its text node is no longer in place; the caller
                // goes on with the sibling it took beforehand. On failure the variable is filled
                // like the others.
                if (key.contains(QLatin1String("DIAG")) && placeDiagram(node, key))
                    return; // the frame took the paragraph's place
                node.setNodeValue(text + rest);
            }
        }
        finishText(node, text + rest);
    }
}

// Draws the diagram a variable asks for and puts a frame with the picture where the variable's
// paragraph stood. It returns false, and leaves the text unchanged, when there is no paragraph to
// replace or no picture was stored.
bool ReportGenerator::placeDiagram(const QDomNode &node, const QString &key)
{
    QDomNode paragraph = node.parentNode();
    QDomNode holder = paragraph.parentNode();
    if (paragraph.isNull() || holder.isNull())
        return false;

    DiagramData data;
    data.kind = key.contains(QLatin1String("DIAG_BAR")) ? DiagramData::Bar
                : key.contains(QLatin1String("DIAG_PIE")) ? DiagramData::Pie
                                                           : DiagramData::Empty;
    if (data.kind != DiagramData::Empty) {
        // A reader of its own: the report's reader is past the positions by now.
        SedParser reader(m_workingDir, m_dataFileName);
        const QStringList names = m_templateParser->searchDiagramVars();
        const QString suffix = m_templateParser->getSuffix();
        const auto machine = [](QString value) {
            return value.remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.')).simplified();
        };
        while (reader.readPosFromSed(suffix)) {
            const QString prefix = QLatin1Char('@') + QString::number(reader.currentPosition());
            if (data.kind == DiagramData::Bar) {
                QString series;
                // Of each position's values, the first is the category, the second and fourth name
                // the series, the third and fifth are the numbers: "Jan", "A", "1.200,50", "B",
                // "800" give the label Jan and the set "1200.50|800".
                for (int x = 0; x < names.size() && x <= 4; ++x) {
                    const QString value = reader.positionValues().value(prefix + names.at(x));
                    if (x == 0)
                        data.xAxisLabels.append(value);
                    else if (x == 1 || x == 3)
                        data.yAxisDescriptions.append(value);
                    else if (x == 2)
                        series += machine(value) + QLatin1Char('|');
                    else
                        series += machine(value);
                }
                data.barSets.append(series);
            } else if (!names.isEmpty()) {
                data.sliceNames.append(reader.positionValues().value(prefix + names.at(0)));
                if (names.size() > 1)
                    data.sliceValues.append(reader.positionValues().value(prefix + names.at(1)));
            }
        }
        reader.closeFile();
    }

    // The first picture is diagram.jpg, the next diagram-2.jpg; the count rises only after a
    // picture was stored, so a failed one leaves no gap.
    const QString fileName = m_diagrams == 0 ? QStringLiteral("diagram.jpg")
                                             : QStringLiteral("diagram-%1.jpg").arg(m_diagrams + 1);
    const QString folder = m_templateParser->packageDirectory();
    // The chart is a window: drawn on the GUI thread while this thread waits. A wait that is
    // cancelled leaves no picture, and the variable is then an ordinary one.
    auto stored = QSharedPointer<QAtomicInt>::create(0);
    const bool asked = GuiThreadCall::run(
        [data, folder, fileName, stored]() { stored->storeRelease(renderReportDiagram(data, folder, fileName) ? 1 : 0); },
        m_cancelled ? m_cancelled : []() { return false; });
    if (!asked || !stored->loadAcquire())
        return false;
    ++m_diagrams;

    const QString reference = QStringLiteral("Pictures/") + fileName;
    m_templateParser->appendToManifestFile(QStringLiteral("image/jpeg"), reference);
    QDomElement frame = TemplateParser::createImageFrame(node.ownerDocument(), QStringLiteral("Diagram"), reference);
    frame.setAttribute(QStringLiteral("svg:width"), QStringLiteral("211.60mm"));
    frame.setAttribute(QStringLiteral("svg:height"), QStringLiteral("158.60mm"));
    if (m_templateParser->getSuffix() == QLatin1String("ods")) {
        holder.replaceChild(frame, paragraph);
    } else {
        // A frame anchored to its paragraph must stand inside one: the office suite does not
        // show a paragraph-anchored frame among the paragraphs.
        while (paragraph.hasChildNodes())
            paragraph.removeChild(paragraph.firstChild());
        paragraph.appendChild(frame);
    }
    return true;
}

bool ReportGenerator::saveTemplate()
{
    QFile file(m_templateParser->packageDirectory() + QStringLiteral("/template.xml"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || !XmlDocument::write(m_templateParser->contentDocument(), &file)) {
        Logger::instance()->log(3, QStringLiteral("Cannot open template file for write."));
        return false;
    }
    return true;
}

// Page headers and footers live in styles.xml, so header variables are filled there too. False
// comes back for too deep nesting alone; a file that cannot be read, parsed or rewritten keeps the
// template's styles and the report goes on.
bool ReportGenerator::replaceVarsInStylesFile()
{
    const QString path = m_templateParser->packageDirectory() + QStringLiteral("/styles.xml");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcDocuments) << "replaceVarsInStylesFile: failed to open";
        return true;
    }
    const QByteArray text = file.readAll();
    file.close();
    // Styles nested beyond any office document refuse the template like such a content does.
    if (XmlDocument::nestedTooDeep(text, QStringLiteral("styles.xml")))
        return false;
    QDomDocument styles;
    QString error;
    // Styles that do not parse stay as the template has them.
    if (!XmlDocument::parse(text, &styles, &error)) {
        Logger::instance()->log(3, QStringLiteral("Cannot parse styles.xml: %1").arg(error));
        return true;
    }
    expandVarsKopf(styles.documentElement());
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly) && XmlDocument::write(styles, &out))
        out.commit();
    return true;
}

// Copies template.xml into content.xml and puts the contents of position.xml in the placeholder's
// place. Without a placeholder, when the template had no level-1 block, the text is copied
// unchanged.
bool ReportGenerator::mergeFiles()
{
    Logger::instance()->log(1, QStringLiteral("Merge Files"));
    const QString folder = m_templateParser->packageDirectory();
    QFile templateFile(folder + QStringLiteral("/template.xml"));
    if (!templateFile.open(QIODevice::ReadOnly)) {
        Logger::instance()->log(3, QStringLiteral("Cannot open template.xml for read"));
        return false;
    }
    QFile positionFile(folder + QStringLiteral("/position.xml"));
    if (!positionFile.open(QIODevice::ReadOnly))
        Logger::instance()->log(3, QStringLiteral("Cannot open position.xml for read"));

    QSaveFile content(folder + QStringLiteral("/content.xml"));
    if (!content.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = templateFile.readAll();
    const qsizetype at = text.indexOf(s_placeholder);
    if (at < 0) {
        content.write(text);
    } else {
        content.write(text.constData(), at);
        // Each position stands between "<root>" and "</root>" lines; the line feeds around
        // those are the file's own, every other line feed belongs to a text.
        bool rootStart = true;
        while (positionFile.isOpen() && !positionFile.atEnd()) {
            QByteArray line = positionFile.readLine();
            if (line.endsWith('\n'))
                line.chop(1);
            if (line == "<root>") {
                rootStart = true;
                continue;
            }
            if (line == "</root>")
                continue;
            // Lines of one position are joined with the line feed cut off above; none goes before
            // its first line. The lines A, B of one position and C of the next give A, line feed,
            // B, C.
            if (!rootStart)
                content.write("\n");
            content.write(line);
            rootStart = false;
        }
        content.write(text.constData() + at + s_placeholder.size(), text.size() - at - s_placeholder.size());
    }
    templateFile.close();
    positionFile.close();
    if (!content.commit())
        return false;
    // Helper files, no parts of the document: gone before run() zips the package.
    QFile::remove(folder + QStringLiteral("/template.xml"));
    QFile::remove(folder + QStringLiteral("/position.xml"));
    return true;
}

// Auto-removal is switched off for a kept directory, as QTemporaryDir would otherwise delete it in
// its destructor.
void ReportGenerator::cleanWorkspace()
{
    // From level 2 on the work directory stays for inspection.
    if (getLogLevel() < 2)
        m_workDir->remove();
    else
        m_workDir->setAutoRemove(false);
}
