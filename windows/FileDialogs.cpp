#include "FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {
const char *const group = "FileDialogs";

QWidget *topLevel(QWidget *parent)
{
    return parent ? parent->window() : nullptr;
}
} // namespace

QString FileDialogs::startDirectory(const QString &key, const QString &startDir, const QString &fallbackDir)
{
    if (!startDir.isEmpty())
        return startDir;
    QSettings settings;
    settings.beginGroup(QLatin1String(group));
    const QString remembered = key.isEmpty() ? QString() : settings.value(key).toString();
    if (!remembered.isEmpty())
        return remembered;
    const QString last = settings.value(QStringLiteral("lastDir")).toString();
    if (!last.isEmpty())
        return last;
    if (!fallbackDir.isEmpty() && QFileInfo(fallbackDir).isDir())
        return fallbackDir;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

void FileDialogs::remember(const QString &key, const QString &chosenPath, bool isDirectory)
{
    if (chosenPath.isEmpty())
        return;
    const QString dir = isDirectory ? chosenPath : QFileInfo(chosenPath).absolutePath();
    QSettings settings;
    settings.beginGroup(QLatin1String(group));
    if (!key.isEmpty())
        settings.setValue(key, dir);
    settings.setValue(QStringLiteral("lastDir"), dir);
}

QString FileDialogs::getExistingDirectory(QWidget *parent, QString caption, QString key, QString startDir)
{
    const QString chosen = QFileDialog::getExistingDirectory(
        topLevel(parent), caption, startDirectory(key, startDir, QString()),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    remember(key, chosen, true);
    return chosen;
}

QString FileDialogs::getOpenFileName(QWidget *parent, QString caption, QString key, QString filter,
                                     QString startDir, QString fallbackDir)
{
    const QString chosen = QFileDialog::getOpenFileName(topLevel(parent), caption,
                                                        startDirectory(key, startDir, fallbackDir), filter);
    remember(key, chosen, false);
    return chosen;
}

QString FileDialogs::getSaveFileName(QWidget *parent, QString caption, QString key, QString suggestedName,
                                     QString filter, QString startDir, QString fallbackDir)
{
    const QFileInfo suggested(suggestedName);
    if (startDir.isEmpty() && suggestedName.contains(QLatin1Char('/')))
        startDir = suggested.absolutePath();
    const QString start = QDir(startDirectory(key, startDir, fallbackDir)).filePath(suggested.fileName());
    const QString chosen = QFileDialog::getSaveFileName(topLevel(parent), caption, start, filter);
    remember(key, chosen, false);
    return chosen;
}
