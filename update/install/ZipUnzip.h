#pragma once

#include <QFileInfo>
#include <QObject>
#include <QString>

// The one gateway to ZIP archives: unpacking report templates and update packages, packing
// a finished report. Keeps no state between calls.
class ZipUnzip : public QObject
{
public:
    explicit ZipUnzip(QObject *parent = nullptr);
    ~ZipUnzip() override;

    // Unpacks directory/archiveName into target. False when the archive cannot be opened, an
    // entry would land outside target, or an entry cannot be read or written; a file that
    // cannot be replaced keeps its old content.
    bool unzipArchiv(QString directory, QString archiveName, QString target);
    // The same with more diagnostic lines (update packages).
    bool unzipBinarieArchiv(QString directory, QString archiveName, QString target);
    // Packs base/folder (one level of sub-folders) into base/<file name of archive>, "mimetype"
    // first and stored. False on any read or write error; a failed packing leaves no archive.
    bool zipFileArchiv(QString base, QString folder, QFileInfo archive);
    // Writes the text of one entry to the debug output.
    bool unzipFile(QString archivePath, QString entryName);

private:
    bool unpack(const QString &archivePath, const QString &target, bool verbose);
};
