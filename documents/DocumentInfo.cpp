#include "DocumentInfo.h"

#include <QDebug>

DocumentInfo::DocumentInfo(QString documentFile, QString infoFile)
    : m_documentFile(std::move(documentFile))
    , m_infoFile(std::move(infoFile))
{
}

bool DocumentInfo::createInfoFile()
{
    qDebug().noquote() << "DocumentInfo: template scan not available in this build, no"
                       << m_infoFile << "for" << m_documentFile;
    return false;
}
