#include "ReportGenerator.h"

#include "FileTransfer.h"
#include "Logger.h"
#include "SedParser.h"
#include "TemplateParser.h"
#include "XmlDocument.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {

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

QString ReportGenerator::destinationPath() const
{
    const QString dir = QDir::cleanPath(FileTransfer::transferDir());
    const QString candidate =
        QDir::cleanPath(QDir::isAbsolutePath(m_outputFile) ? m_outputFile : dir + QLatin1Char('/') + m_outputFile);
    if (!candidate.startsWith(dir + QLatin1Char('/')))
        return QString();
    // The folder it goes into must lie in the transfer directory too, links resolved.
    const QFileInfo target(candidate);
    const QString canonicalDir = QFileInfo(dir).canonicalFilePath();
    const QString folder = QFileInfo(target.absolutePath()).canonicalFilePath();
    if (canonicalDir.isEmpty() || folder.isEmpty()
        || (folder != canonicalDir && !folder.startsWith(canonicalDir + QLatin1Char('/'))))
        return QString();
    return folder + QLatin1Char('/') + target.fileName();
}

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
    QDomDocument content = m_templateParser->contentDocument();
    m_templateParser->pruefeBarcode(content);
    m_templateParser->readElementsFromDocument(content.documentElement());

    // The position block leaves the content; the placeholder marks where the positions go.
    const QList<QDomElement> block = m_templateParser->getElementsByLevel(1);
    if (!block.isEmpty()) {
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
    replaceVarsInStylesFile();
    if (!mergeFiles())
        return false;
    return m_templateParser->zipDocument(m_workingDir, destination);
}

bool ReportGenerator::createOpenDocumentSpreadsheet()
{
    return true;
}

void ReportGenerator::appendLevelsToXml(int, int, int, int, QDomElement)
{
}

int ReportGenerator::expandVarsPos(const QString &, int depth, int, QDomElement)
{
    return depth;
}

void ReportGenerator::expandVarsKopf(QDomElement)
{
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

void ReportGenerator::replaceVarsInStylesFile()
{
    const QString path = m_templateParser->packageDirectory() + QStringLiteral("/styles.xml");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "replaceVarsInStylesFile: failed to open";
        return;
    }
    QDomDocument styles;
    QString error;
    // Styles that do not parse stay as the template has them.
    if (!XmlDocument::parse(file.readAll(), &styles, &error)) {
        Logger::instance()->log(3, QStringLiteral("Cannot parse styles.xml: %1").arg(error));
        return;
    }
    file.close();
    expandVarsKopf(styles.documentElement());
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly) && XmlDocument::write(styles, &out))
        out.commit();
}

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
    QFile::remove(folder + QStringLiteral("/template.xml"));
    QFile::remove(folder + QStringLiteral("/position.xml"));
    return true;
}

void ReportGenerator::cleanWorkspace()
{
    // From level 2 on the work directory stays for inspection.
    if (getLogLevel() < 2)
        m_workDir->remove();
    else
        m_workDir->setAutoRemove(false);
}
