#pragma once

#include <QString>

class QWidget;

// Every file and directory chooser of the client: the framework's own dialog (never the
// desktop's), modal over the caller's window, with a sidebar of the standard places. The last
// directory chosen is remembered per calling context and overall in settings.ini, group
// "FileDialogs". An empty result means the user chose nothing.
class FileDialogs
{
public:
    // Where a dialog starts: a directory and a file name to select, either may be empty.
    struct Start
    {
        QString directory;
        QString fileName;
    };

    static QString getOpenFileName(QWidget *parent, const QString &caption, const QString &context,
                                   const QString &filter, const QString &startDir, const QString &fallbackDir);
    static QString getSaveFileName(QWidget *parent, const QString &caption, const QString &context,
                                   const QString &suggested, const QString &filter, const QString &startDir,
                                   const QString &fallbackDir);
    static QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &context,
                                        const QString &startDir);

    // The window a dialog belongs to: the widget's window, else the active window, else the
    // first visible top-level window.
    static QWidget *topLevelParent(QWidget *widget);
    static Start resolveStart(const QString &context, const QString &suggested, const QString &startDir,
                              const QString &fallbackDir);
    static void rememberChoice(const QString &context, const QString &path);
};
