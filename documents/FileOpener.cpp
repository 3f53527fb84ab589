/*
 * Opens a file by trying starters in turn until one reports success: the office suite if the
 * settings ask for it, xdg-open, PDF viewers for a PDF, gio, and last Qt's desktop services. Each
 * program start goes through start(), which hands it to the installed launcher if there is one and
 * otherwise creates a detached process with a reduced environment. For such a process, success
 * means that it was created, not that it showed the file.
 */
#include "FileOpener.h"
#include "DocumentsLogging.h"

#include "Settings.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUrl>

namespace {

FileOpener::Launcher s_launcher;

enum class FileClass { Spreadsheet, TextDocument, Pdf, Other };

// Expects a lower-case suffix without the dot. Extensions outside the lists, such as "xlsm", are
// Other and skip the settings lookup.
FileClass classify(const QString &suffix)
{
    static const QStringList spreadsheets{"xls", "xlsx", "ods", "csv"};
    static const QStringList documents{"doc", "docx", "docm", "dot", "dotx", "odt", "rtf", "txt"};
    if (spreadsheets.contains(suffix))
        return FileClass::Spreadsheet;
    if (documents.contains(suffix))
        return FileClass::TextDocument;
    if (suffix == QLatin1String("pdf"))
        return FileClass::Pdf;
    return FileClass::Other;
}

bool start(const QString &program, const QStringList &arguments)
{
    if (s_launcher)
        return s_launcher(program, arguments);
    return FileOpener::startDetachedWithCleanDesktopEnv(program, arguments);
}

} // namespace

QStringList FileOpener::removedEnvironmentVariables()
{
    return {QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral("QT_PLUGIN_PATH"),
            QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH"), QStringLiteral("QML2_IMPORT_PATH"),
            QStringLiteral("QTWEBENGINEPROCESS_PATH")};
}

bool FileOpener::startDetachedWithCleanDesktopEnv(const QString &program,
                                                  const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The client's own library and plugin paths could make a desktop program load libraries that
    // do not fit it.
    for (const QString &name : removedEnvironmentVariables())
        environment.remove(name);
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    // The program must not read from the client's standard input.
    process.setStandardInputFile(QProcess::nullDevice());
    // Detached, so the program outlives both the local QProcess and the client.
    return process.startDetached();
}

void FileOpener::setLauncher(Launcher launcher)
{
    s_launcher = std::move(launcher);
}

bool FileOpener::openLocalFileWithDesktop(const QString &path)
{
    const QFileInfo info(path);
    const QString absolute = info.absoluteFilePath();
    if (!info.exists()) {
        qCWarning(lcDocuments) << "openLocalFileWithDesktop: file does not exist:" << absolute;
        return false;
    }

    const FileClass kind = classify(info.suffix().toLower());
    if (kind == FileClass::Spreadsheet || kind == FileClass::TextDocument) {
        const QString key = kind == FileClass::Spreadsheet ? QStringLiteral("stdTableProg")
                                                           : QStringLiteral("stdDocumentProg");
        // If neither name of the suite starts, the search goes on with xdg-open.
        if (TESK::readSettingsFromLocalIni(QString(), key).toInt() == 2) {
            if (start(QStringLiteral("libreoffice"), {absolute})
                || start(QStringLiteral("soffice"), {absolute}))
                return true;
        }
    }
    if (start(QStringLiteral("xdg-open"), {absolute}))
        return true;
    if (kind == FileClass::Pdf
        && (start(QStringLiteral("okular"), {absolute}) || start(QStringLiteral("evince"), {absolute})))
        return true;
    if (start(QStringLiteral("gio"), {QStringLiteral("open"), absolute}))
        return true;
    // An installed launcher stands in for this last step as well, so that no real program opens.
    if (s_launcher)
        return s_launcher(QStringLiteral("QDesktopServices::openUrl"), {absolute});
    return QDesktopServices::openUrl(QUrl::fromLocalFile(absolute));
}
