#pragma once

#include <QDomElement>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTemporaryDir;
class SedParser;
class TemplateParser;

// One report: copies the template and the SED data file into a private work directory,
// unpacks the template, takes the position block out of its content, writes the positions,
// fills the header values into content and styles, merges, packs, and puts the document at
// the output name in the transfer directory. Runs synchronously in the calling thread.
class ReportGenerator : public QObject
{
public:
    // Relative input names are files of the transfer directory; the output name is always
    // taken inside it.
    ReportGenerator(QString templateFile, QString dataFile, QString outputFile);
    ~ReportGenerator() override;

    // True when the document was written to the output name.
    bool start();

    // The report logger's level (0 by default: silent). From 2 on work directories are kept.
    static void setLogLevel(int level);
    static int getLogLevel();

    QString workingDir() const { return m_workingDir; }
    // Asked while the report waits for its diagram on the GUI thread; true ends the wait.
    void setCancelled(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }

    // Steps of start(), in order.
    bool createOpenDocumentSpreadsheet();
    void expandVarsKopf(QDomElement element);
    bool saveTemplate();
    // False when the styles nest too deep to be taken; unreadable styles stay as they are.
    bool replaceVarsInStylesFile();
    bool mergeFiles();
    void cleanWorkspace();

    // The position step's helpers: expanding one copy of the position block, and the values
    // of one carrier (returns the marker depth after it).
    void appendLevelsToXml(int position, int lineIndex2, int lineIndex3, int lineIndex4, QDomElement root);
    int expandVarsPos(const QString &levelPath, int depth, int level, QDomElement element);

private:
    // Line breaks and number cells of a text whose variables were filled.
    void finishText(QDomNode node, const QString &full);
    void insertLevelCopies(int level, int copies, QDomElement after);
    void deriveCellStyle(const QDomNode &textNode, const QString &format);
    void placePicture(QDomElement frame, const QString &levelPath);
    QString uniquePictureName(const QString &folder, const QString &fileName) const;
    // True when the diagram's frame replaced the paragraph of `node`.
    bool placeDiagram(const QDomNode &node, const QString &key);
    void copyFilesToWorkingDir(const QString &templateFile, const QString &dataFile);
    bool run();
    // The output's absolute path inside the transfer directory; empty when it leads outside.
    QString destinationPath() const;

    std::unique_ptr<QTemporaryDir> m_workDir;
    QString m_workingDir;
    QString m_templateFileName;
    QString m_dataFileName;
    QString m_outputFile;
    std::unique_ptr<TemplateParser> m_templateParser;
    std::unique_ptr<SedParser> m_sedParser;
    std::function<bool()> m_cancelled;
    int m_diagrams = 0;
    bool m_stylesIndexed = false;
    QHash<QString, QDomElement> m_styles;
    QHash<QString, QString> m_pictureNames; // copied picture -> its name in "Pictures/"
};
