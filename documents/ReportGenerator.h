#pragma once

#include <QString>

// Stand-in of the report generator: prepares the work directory with copies of the template
// and the data file as the real one does, checks that the template can be unpacked, but does
// not fill it yet, so no output document is written.
class ReportGenerator
{
public:
    ReportGenerator(QString templateFile, QString dataFile, QString outputFile);

    void start();

    QString workingDir() const { return m_workingDir; }

private:
    QString m_workingDir;
    QString m_templateFile; // file name in the work directory
    QString m_dataFile;     // file name in the work directory
    QString m_outputFile;
};
