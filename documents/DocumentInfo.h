#pragma once

#include <QString>

// Stand-in of the template information writer: the template scan is not built yet, so no
// information file is written and createInfoFile() reports false.
class DocumentInfo
{
public:
    DocumentInfo(QString documentFile, QString infoFile);

    // True when the information file was written into the temporary directory.
    bool createInfoFile();

private:
    QString m_documentFile;
    QString m_infoFile;
};
