#pragma once

#include <QFileInfo>
#include <QObject>
#include <QString>
#include <QStringList>

// The template info file a 4GL program asks for before it writes a data file: which level
// blocks a report template has ("EBENEN:" + level digits) and which variables stand at which
// nesting depth ("depth:NAME"), the description's "@" words first ("0:NAME").
class DocumentInfo : public QObject
{
public:
    // `templateName` may carry a directory; the template is read from the transfer directory
    // by its file name. Only the file name part of `infoName` is used.
    DocumentInfo(QString templateName, QString infoName);

    // True when the info file was written into the transfer directory; false when the
    // template cannot be unpacked, one of its parts nests deeper than any office document, the
    // info name names no file, or the file cannot be written.
    bool createInfoFile();

    bool checkMetaFile(const QString &directoryName);
    QStringList checkVariablesInXmlFile(const QFileInfo &templateFileInfo, const QString &xmlName);

private:
    // The part as the scans read it, one line each; sets m_tooDeep for a refused nesting.
    QStringList serializedLines(const QString &name);

    int markerLevel() const { return m_markerLevel; }
    const QStringList &metaVariables() const { return m_metaVariables; }

    QString m_templateName;
    QString m_infoName;
    QString m_unpackDirectory;
    int m_markerLevel = 0;
    QStringList m_metaVariables;
    bool m_tooDeep = false;
};
