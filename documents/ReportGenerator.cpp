#include "ReportGenerator.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A relative name is a file of the temporary directory, an absolute one is used as given.
QString sourcePath(const QString &name)
{
    return QFileInfo(name).isAbsolute() ? name : QDir::temp().filePath(name);
}

void copyInto(const QString &dir, const QString &source, const QString &fileName)
{
    const QString target = dir + QLatin1Char('/') + fileName;
    QFile::remove(target);
    QFile::copy(source, target);
}

} // namespace

ReportGenerator::ReportGenerator(QString templateFile, QString dataFile, QString outputFile)
    : m_workingDir(QDir::tempPath() + QStringLiteral("/repgen_")
                   + QString::number(QCoreApplication::applicationPid()))
    // Only the file name names the copy, so a name sent with "../" cannot write elsewhere.
    , m_templateFile(QFileInfo(templateFile).fileName())
    , m_dataFile(QFileInfo(dataFile).fileName())
    , m_outputFile(std::move(outputFile))
{
    qDebug().noquote() << QStringLiteral("Working directory: %1").arg(m_workingDir);
    QDir().mkdir(m_workingDir);
    if (!m_dataFile.isEmpty())
        copyInto(m_workingDir, sourcePath(dataFile), m_dataFile);
    if (!m_templateFile.isEmpty())
        copyInto(m_workingDir, sourcePath(templateFile), m_templateFile);
}

void ReportGenerator::start()
{
    // OpenDocument files are zip archives; anything else cannot be unpacked.
    QFile templateCopy(m_workingDir + QLatin1Char('/') + m_templateFile);
    if (m_templateFile.isEmpty() || !templateCopy.open(QIODevice::ReadOnly)
        || templateCopy.read(4) != QByteArray("PK\x03\x04", 4)) {
        qDebug() << "Failed to extract Template. ABORT!";
        return;
    }
    qDebug().noquote() << "ReportGenerator: filling templates is not available in this build;"
                       << m_outputFile << "was not written";
}
