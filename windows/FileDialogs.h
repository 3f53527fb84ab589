#pragma once

#include <QString>

class QWidget;

// Modal file dialogs that remember the last choice per purpose key (group "FileDialogs" of
// the application's settings store).
class FileDialogs
{
public:
    static QString getExistingDirectory(QWidget *parent, QString caption, QString key, QString startDir);
    static QString getOpenFileName(QWidget *parent, QString caption, QString key, QString filter,
                                   QString startDir, QString fallbackDir);
    static QString getSaveFileName(QWidget *parent, QString caption, QString key, QString suggestedName,
                                   QString filter, QString startDir, QString fallbackDir);

    // Where a dialog of that key starts: startDir, else the key's remembered directory, else
    // "lastDir", else fallbackDir when it exists, else the documents directory, else home.
    static QString startDirectory(const QString &key, const QString &startDir, const QString &fallbackDir);
    static void remember(const QString &key, const QString &chosenPath, bool isDirectory);
};
