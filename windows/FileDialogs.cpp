/*
 * Runs the client's file and directory choosers and remembers where the user last chose. The two
 * file choosers go through runDialog(), the directory chooser sets its own modes, and all three
 * share resolveStart() for the starting place, createDialog() for the window and runModal() for
 * the nested event loop. runModal() also deletes the dialog and hands a choice to
 * rememberChoice(), whose saved directories the next resolveStart() reads back. A cancelled dialog
 * leaves the saved directories unchanged.
 */
#include "FileDialogs.h"

#include "FileDialogHeaderModel.h"
#include "Settings.h"
#include "SettingsRepair.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>
#include <QWindow>

namespace {

const QString group = QStringLiteral("FileDialogs");
// Stands in the same group as the per-context entries, which use the context itself as key.
const QString lastDirKey = QStringLiteral("lastDir");

bool isExistingDir(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// The framework's own dialog, with the standard places that exist in its sidebar.
void applyPlatformPolicy(QFileDialog *dialog)
{
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    QList<QUrl> places;
    QStringList seen;
    for (const QStandardPaths::StandardLocation location :
         {QStandardPaths::HomeLocation, QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
          QStandardPaths::DownloadLocation}) {
        const QString path = QStandardPaths::writableLocation(location);
        if (!isExistingDir(path))
            continue;
        // Two places can be one directory, for instance through a symbolic link; comparing
        // canonical paths lists it once, under the path met first.
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (seen.contains(canonical))
            continue;
        seen << canonical;
        places << QUrl::fromLocalFile(path);
    }
    // With no place found the dialog keeps its own sidebar instead of an empty one.
    if (!places.isEmpty())
        dialog->setSidebarUrls(places);
}

// The dialog has no parent: the window it serves may be closed by the server while it runs.
// It stays over that window as its transient child and is modal for the whole application.
QFileDialog *createDialog(QWidget *parent, const QString &caption, const QString &directory)
{
    auto *dialog = new QFileDialog(nullptr, caption, directory);
    // runModal() still reads the selection after the dialog has closed, and deletes the dialog
    // itself.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setWindowModality(Qt::ApplicationModal);
    if (QWidget *owner = FileDialogs::topLevelParent(parent)) {
        // Asking for the id creates the native window; before that windowHandle() is null and no
        // transient parent could be set.
        dialog->winId();
        if (QWindow *handle = dialog->windowHandle())
            handle->setTransientParent(owner->windowHandle());
    }
    applyPlatformPolicy(dialog);
    // The dialog is the model's parent, so the model is deleted with it.
    dialog->setProxyModel(new FileDialogHeaderModel(dialog));
    return dialog;
}

QString runModal(QFileDialog *created, const QString &context)
{
    // exec() runs an event loop in which the dialog may be destroyed; the guarded pointer is then
    // null, nothing is read through it, and the delete below does nothing.
    QPointer<QFileDialog> dialog(created);
    const int result = dialog->exec();
    QString chosen;
    if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        chosen = dialog->selectedFiles().constFirst();
    delete dialog.data();
    if (!chosen.isEmpty())
        FileDialogs::rememberChoice(context, chosen);
    return chosen;
}

QString runDialog(QWidget *parent, const QString &caption, const QString &context, const QString &suggested,
                  const QString &filter, const QString &startDir, const QString &fallbackDir,
                  QFileDialog::AcceptMode acceptMode, QFileDialog::FileMode fileMode)
{
    const FileDialogs::Start start = FileDialogs::resolveStart(context, suggested, startDir, fallbackDir);
    QFileDialog *dialog = createDialog(parent, caption, start.directory);
    dialog->setAcceptMode(acceptMode);
    dialog->setFileMode(fileMode);
    if (!filter.isEmpty())
        dialog->setNameFilter(filter);
    if (!start.fileName.isEmpty())
        dialog->selectFile(start.fileName);
    return runModal(dialog, context);
}

} // namespace

QWidget *FileDialogs::topLevelParent(QWidget *widget)
{
    if (widget)
        return widget->window();
    if (QWidget *active = QApplication::activeWindow())
        return active;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isVisible())
            return window;
    }
    return nullptr;
}

// A given startDir wins and is not checked for existence. Next comes the directory part of the
// suggestion, then the remembered, last, fallback and documents directories, each only if it
// exists, and at the end the home directory. With an empty startDir, "/data/out/list.txt" gives
// "/data/out" and "list.txt"; with startDir "/tmp" the name is the same but the directory stays
// "/tmp".
FileDialogs::Start FileDialogs::resolveStart(const QString &context, const QString &suggested, const QString &startDir,
                                             const QString &fallbackDir)
{
    Start start{startDir, suggested};
    if (suggested.contains(QLatin1Char('/'))) {
        const QFileInfo info(suggested);
        start.fileName = info.fileName();
        if (start.directory.isEmpty())
            start.directory = info.absolutePath();
    }
    if (!start.directory.isEmpty())
        return start;
    // A remembered directory that was deleted since is passed over.
    const QString remembered = context.isEmpty() ? QString() : TESK::readSettingsFromIni(group, context);
    const QString last = TESK::readSettingsFromIni(group, lastDirKey);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (isExistingDir(remembered))
        start.directory = remembered;
    else if (isExistingDir(last))
        start.directory = last;
    else if (isExistingDir(fallbackDir))
        start.directory = fallbackDir;
    else if (isExistingDir(documents))
        start.directory = documents;
    else
        start.directory = QDir::homePath();
    return start;
}

void FileDialogs::rememberChoice(const QString &context, const QString &path)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    // A chosen directory is remembered itself, a file by the directory that holds it.
    const QString directory = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    if (directory.isEmpty())
        return;
    // An empty or corrupt context loses only its own entry; the overall one is still written.
    if (!context.isEmpty() && !TESK::isCorruptSettingsKey(context))
        TESK::saveSettingsToIni(group, context, directory);
    TESK::saveSettingsToIni(group, lastDirKey, directory);
}

QString FileDialogs::getOpenFileName(QWidget *parent, const QString &caption, const QString &context,
                                     const QString &filter, const QString &startDir, const QString &fallbackDir)
{
    return runDialog(parent, caption, context, QString(), filter, startDir, fallbackDir, QFileDialog::AcceptOpen,
                     QFileDialog::ExistingFile);
}

QString FileDialogs::getSaveFileName(QWidget *parent, const QString &caption, const QString &context,
                                     const QString &suggested, const QString &filter, const QString &startDir,
                                     const QString &fallbackDir)
{
    return runDialog(parent, caption, context, suggested, filter, startDir, fallbackDir, QFileDialog::AcceptSave,
                     QFileDialog::AnyFile);
}

QString FileDialogs::getExistingDirectory(QWidget *parent, const QString &caption, const QString &context,
                                          const QString &startDir)
{
    // No name to suggest and no fallback: without startDir the saved directories decide, then
    // documents and home.
    const Start start = resolveStart(context, QString(), startDir, QString());
    QFileDialog *dialog = createDialog(parent, caption, start.directory);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setOption(QFileDialog::DontResolveSymlinks, true);
    return runModal(dialog, context);
}
