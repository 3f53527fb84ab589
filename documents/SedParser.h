#pragma once

#include <QDomNode>
#include <QFile>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

// Reader of a SED data file, the values a 4GL program writes for one report: header values,
// then one run of records per position (with the values of its nested lines under their level
// paths), then footer values. A record is '@' + optional level path + name + '%' + format code
// + '/' + value, ending with "@#" at the end of its last physical line. The file is read once,
// strictly forward: header, position groups, footer.
class SedParser : public QObject
{
public:
    SedParser(QString directory, QString fileName);
    ~SedParser() override;

    // Header (or, after the positions, footer) records into headerValues() up to the first
    // record of a position; true when headerValues() holds anything.
    bool readKopfFromSed(const QString &suffix);
    // The next position group into positionValues(); true when it holds anything.
    bool readPosFromSed(const QString &suffix);
    // The highest line index at the level below the given level path in the current group.
    int count(int p1, int p2, int p3, int p4) const;
    // A number in the data file's notation: a sign column, German grouping and decimal comma.
    static bool isNumber(const QString &text);
    // The media type, then the picture paths the frame's draw:image children name (their
    // references looked up with the level path in positionValues()). A frame whose first
    // picture is named points its images at "Pictures/" + that file name.
    QStringList erseteImage(QDomNode frameNode, const QString &levelPath) const;
    void closeFile();

    // One physical line as the record collector sees it: line feed replaced by the document
    // kind's line separator (none after a terminator), "<bla>" turned into "@#".
    static QString filterSed(const QString &line, const QString &suffix);

    // Flat reading: every record that lies within one physical line, without structure.
    void readFile();
    void setValue(const QString &key, const QString &value);
    bool itemExists(const QString &key) const;

    int currentPosition() const { return m_currentPosition; }
    const QHash<QString, QString> &headerValues() const { return m_headerValues; }
    const QHash<QString, QString> &positionValues() const { return m_positionValues; }
    const QHash<QString, QString> &positionFormats() const { return m_positionFormats; }
    const QHash<QString, QString> &flatValues() const { return m_flatValues; }

    struct Record
    {
        QString key;
        QString format;
        QString value;
        int position = 0;
    };
    // A collected record split into its parts; false when it is no record.
    static bool parseRecord(const QString &text, Record *record);

private:
    // The next record of the file (pending one first); false at the end of the file.
    bool nextRecord(bool headerLines, const QString &suffix, QString *text);

    QString m_directory;
    QString m_fileName;
    QFile m_sedFile;

    int m_currentPosition = 0;
    QString m_pendingRecord;
    QHash<QString, QString> m_headerValues;
    QHash<QString, QString> m_positionValues;
    QHash<QString, QString> m_positionFormats;
    QHash<QString, QString> m_flatValues;
};
