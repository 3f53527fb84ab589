#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

// Access to a report template copied into a work directory: unpacks the package, parses its
// content, turns barcode placeholders into picture frames, collects the marked level blocks
// ("[P1[" ... "]P1]" down to level 5), lists the diagram's variables, registers pictures in
// the manifest and packs the finished document.
class TemplateParser
{
public:
    TemplateParser(QString directory, QString fileName);

    // Everything after the first '.': "ods" is a spreadsheet, "odt" a text document.
    QString getSuffix() const;
    QString getFilePath() const;
    // Up to the first '.': the folder the package is unpacked into.
    QString getDocumentBaseName() const;
    // Base name + '.' + the last suffix.
    QString getDocumentWithEnding() const;

    bool unzipDocument(const QString &workDirectory);
    // Parses the unpacked content.xml; false (and an empty document) when it is missing,
    // unreadable or not well formed.
    bool readTemplateFile();
    void pruefeBarcode(QDomNode node);
    void readElementsFromDocument(const QDomElement &element);
    // The elements of level block 1 to 5 in document order; empty for any other level.
    QList<QDomElement> getElementsByLevel(int level) const;
    void appendToManifestFile(const QString &mediaType, const QString &fullPath);
    // The variable names after the second "[P1[" of the unpacked content, each line's from
    // its last to its first.
    QStringList searchDiagramVars() const;
    // Packs the unpacked package into the work directory and puts a copy at `destination`
    // (an absolute path), replacing an older file there in one step.
    bool zipDocument(const QString &workDirectory, const QString &destination);

    QDomDocument contentDocument() const { return m_contentDocument; }
    // The unpacked package: work directory + '/' + base name.
    QString packageDirectory() const;

private:
    bool isSpreadsheet() const { return getSuffix() == QLatin1String("ods"); }
    bool isTextDocument() const { return getSuffix() == QLatin1String("odt"); }

    QString m_fileName;
    QString m_directory;
    QDomDocument m_contentDocument;
    std::array<QList<QDomElement>, 5> m_levelElements;
};
