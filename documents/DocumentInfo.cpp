/*
 * Unpacks a report template, scans its parts for level markers and variables and writes the
 * findings as a small text file into the transfer directory. createInfoFile runs the whole
 * sequence: it unpacks into a temporary folder, lets checkMetaFile and checkVariablesInXmlFile
 * read the parts through serializedLines, then composes and saves the text. The scans share the
 * unpack folder, the marker level and the too-deep flag as members, so the folder must be set
 * before they run.
 */
#include "DocumentInfo.h"

#include "DocumentsLogging.h"
#include "FileTransfer.h"
#include "TemplateVariables.h"
#include "XmlDocument.h"
#include "ZipUnzip.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>

DocumentInfo::DocumentInfo(QString templateName, QString infoName)
    : m_templateName(QFileInfo(templateName).fileName())
    , m_infoName(std::move(infoName))
{
}

// Parsed and written again with one blank of indentation per level, so every element that does
// not follow text starts a line.
QStringList DocumentInfo::serializedLines(const QString &name)
{
    QFile file(m_unpackDirectory + QLatin1Char('/') + name);
    QDomDocument document;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray text = file.readAll();
        if (XmlDocument::nestedTooDeep(text, name)) {
            m_tooDeep = true;
            return {};
        }
        document.setContent(text);
    }
    return document.toString(1).split(QLatin1Char('\n'));
}

bool DocumentInfo::createInfoFile()
{
    const QString infoFile = QFileInfo(m_infoName).fileName();
    if (infoFile.isEmpty() || infoFile == QLatin1String(".") || infoFile == QLatin1String("..")) {
        qCWarning(lcDocuments) << "template info: no usable file name in" << m_infoName;
        return false;
    }

    // A private folder per call: the shared temporary directory is no place to unpack into.
    QTemporaryDir unpacked(QDir::tempPath() + QStringLiteral("/checkodf_XXXXXX"));
    if (!unpacked.isValid())
        return false;
    const QFileInfo templateInfo(m_templateName);
    // The scans read from this member; it names a folder that is deleted with `unpacked` when the
    // call returns.
    m_unpackDirectory = unpacked.path() + QLatin1Char('/') + templateInfo.baseName();
    if (!ZipUnzip().unzipArchiv(FileTransfer::transferDir(), m_templateName, m_unpackDirectory))
        return false;

    checkMetaFile(templateInfo.baseName());
    const QStringList variables = checkVariablesInXmlFile(templateInfo, QStringLiteral("content.xml"))
                                  + checkVariablesInXmlFile(templateInfo, QStringLiteral("styles.xml"));
    // Checked after the scans, because a refused part returns an empty list that looks like a part
    // without variables.
    if (m_tooDeep)
        return false;

    QString text = QStringLiteral("EBENEN:");
    // The digits run from 0 to the marker level: level 2 gives "EBENEN:012", level 0 leaves
    // "EBENEN:" alone.
    for (int level = 0; m_markerLevel > 0 && level <= m_markerLevel; ++level)
        text += QString::number(level);
    text += QLatin1Char('\n');
    for (QString word : m_metaVariables)
        text += QStringLiteral("0:") + word.remove(QLatin1Char('@')) + QLatin1Char('\n');
    for (const QString &entry : variables)
        text += entry.trimmed() + QLatin1Char('\n');

    const QString path = FileTransfer::transferDir() + QLatin1Char('/') + infoFile;
    // A link planted under the name would lead the write elsewhere; the file is ours to replace.
    if (QFileInfo(path).isSymLink())
        QFile::remove(path);
    QSaveFile out(path);
    // Without the fallback, a file that cannot be replaced whole is refused rather than
    // overwritten in place; commit() also reports earlier write errors.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(text.toUtf8());
    return out.commit();
}

bool DocumentInfo::checkMetaFile(const QString &directoryName)
{
    Q_UNUSED(directoryName) // the folder unpackDirectory already is
    const QString path = m_unpackDirectory + QStringLiteral("/meta.xml");
    if (!QFileInfo(path).isReadable())
        return false;
    for (QString line : serializedLines(QStringLiteral("meta.xml"))) {
        if (!line.contains(QLatin1String("<dc:description>")))
            continue;
        line.remove(QStringLiteral("<dc:description>"));
        line.remove(QStringLiteral("</dc:description>"));
        // A word opens at '@' and closes at a blank or at the line's last character. In "Text
        // @KUNDE und @NR" the words Text and und are passed over, leaving "@KUNDE" and "@NR".
        QString word;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line.at(i);
            const bool last = i == line.size() - 1;
            if (!last && c == QLatin1Char('@')) {
                word += c;
            } else if (!last && c != QLatin1Char(' ')) {
                if (!word.isEmpty())
                    word += c;
            } else if (!word.isEmpty()) {
                // c is the closing blank, which trimmed() drops again, or the last character,
                // which belongs to the word.
                m_metaVariables.append((word + c).trimmed());
                word.clear();
            }
        }
    }
    return true;
}

QStringList DocumentInfo::checkVariablesInXmlFile(const QFileInfo &templateFileInfo, const QString &xmlName)
{
    Q_UNUSED(templateFileInfo) // its base name names the folder unpackDirectory already is
    QStringList entries;
    int depth = 0;
    for (const QString &line : serializedLines(xmlName)) {
        if (line.contains(QLatin1String("[P1[")))
            m_markerLevel = 1;
        if (line.contains(QLatin1String("[P2[")))
            m_markerLevel = 2;
        if (line.contains(QLatin1String("[P3[")))
            m_markerLevel = 3;
        // Depth moves by one per line, not per bracket, and before the line's own variables are
        // read: from a line with "[P1[" on, variables carry "1:" until a line with ']' ends the
        // block.
        if (line.contains(QLatin1Char('[')))
            ++depth;
        if (line.contains(QLatin1Char(']')))
            --depth;
        if (!line.contains(QLatin1Char('@')))
            continue;
        for (const QString &name : TemplateVariables::takeVariables(line)) {
            const QString entry = QString::number(depth) + QLatin1Char(':') + name;
            // A name repeated at one depth is listed once; at another depth it is a new entry.
            if (!entries.contains(entry))
                entries.append(entry);
        }
    }
    return entries;
}
