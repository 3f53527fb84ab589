/*
 * Unpacks ZIP archives into a directory tree, packs a report folder into an archive and prints a
 * single entry, on top of QuaZip. Both unpacking calls go through unpack, which checks the output
 * path of an entry before it touches the disk, then writes to a temporary file and renames it into
 * place. Packing collects its list of files first, then streams them into a QSaveFile that is
 * committed last. An entry that fails ends the call with false, and entries unpacked before it
 * stay on the disk.
 */
#include "ZipUnzip.h"
#include "UpdateLogging.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTextStream>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <cstdio>

namespace {

// Entries are copied in pieces: an update package holds files of a hundred megabytes.
constexpr qint64 copyChunk = 1 << 20;

// Mode 0755 for files and directories alike; the modes stored in the archive are not used. A
// QTemporaryFile starts out open to its owner only, and a rename alone would carry that over to
// the unpacked file.
constexpr QFileDevice::Permissions unpackedMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                  | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                  | QFileDevice::ExeOther;

// The cleaned output path, or an empty text when the entry would land outside target.
QString outputPathFor(const QString &target, const QString &entryName)
{
    if (entryName.isEmpty() || entryName.startsWith(QLatin1Char('/')) || QDir::isAbsolutePath(entryName))
        return QString();
    const QString root = QDir::cleanPath(QDir(target).absolutePath());
    const QString path = QDir::cleanPath(root + QLatin1Char('/') + entryName);
    // cleanPath has resolved the dots before the prefix is compared. With target /t, the entry
    // "a/../b" gives /t/b and passes, while "../x" gives /x and is refused. The slash after root
    // matters: "../t2/x" gives /t2/x, which starts with "/t" but not with "/t/".
    if (path == root || !path.startsWith(root + QLatin1Char('/')))
        return QString();
    return path;
}

// The library refuses an archive that holds nothing but its end record.
bool isEmptyArchive(const QString &archivePath)
{
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 22)
        return false;
    // The end record is 22 bytes long and may be followed by a comment of up to 65535 bytes, so it
    // starts somewhere in this tail; a shorter file is read whole.
    const qint64 tail = qMin<qint64>(file.size(), 22 + 0xFFFF);
    file.seek(file.size() - tail);
    const QByteArray bytes = file.read(tail);
    // Searched from the back, since the record lies at the end. At least 22 bytes must be there
    // from the match on, or the fields read below would lie past the buffer.
    const int at = bytes.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (at < 0 || bytes.size() - at < 22)
        return false;
    // ZIP numbers are little-endian: the bytes 01 02 make 0x0201, which is 513.
    auto word = [&](int offset) { return uchar(bytes.at(at + offset)) | uchar(bytes.at(at + offset + 1)) << 8; };
    auto dword = [&](int offset) { return quint32(word(offset)) | quint32(word(offset + 2)) << 16; };
    // Both entry counts and the size of the central directory must be zero, so a damaged archive
    // that still lists entries is not taken for an empty one.
    return word(8) == 0 && word(10) == 0 && dword(12) == 0;
}

// Copies the open entry into the open file; false on a read or write error.
bool copyEntry(QuaZipFile &entry, QFile &file)
{
    QByteArray buffer(copyChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 n = entry.read(buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (file.write(buffer.constData(), n) != n)
            return false;
    }
}

} // namespace

ZipUnzip::ZipUnzip(QObject *parent)
    : QObject(parent)
{
}

ZipUnzip::~ZipUnzip() = default;

bool ZipUnzip::unzipArchiv(QString directory, QString archiveName, QString target)
{
    return unpack(directory + QLatin1Char('/') + archiveName, target, false);
}

bool ZipUnzip::unzipBinarieArchiv(QString directory, QString archiveName, QString target)
{
    qCDebug(lcUpdate).noquote() << QStringLiteral("file: ") + QDir::tempPath() + QLatin1Char('/') + archiveName;
    qCDebug(lcUpdate).noquote() << QStringLiteral("destFilePath: ") + target;
    return unpack(directory + QLatin1Char('/') + archiveName, target, true);
}

bool ZipUnzip::unpack(const QString &archivePath, const QString &target, bool verbose)
{
    QuaZip zip(archivePath);
    if (!zip.open(QuaZip::mdUnzip, nullptr)) {
        // An empty archive counts as success: nothing is written and target is not created.
        if (isEmptyArchive(archivePath))
            return true;
        if (verbose)
            qCWarning(lcUpdate).noquote() << "(unzipArchiv()): Datei konnte nicht geoeffnet werden. Fehlermeldung: ";
        else
            qCDebug(lcUpdate).noquote()
                << QStringLiteral("(unzipArchiv()): Datei konnte nicht geoeffnet werden. Fehlermeldung: %1")
                       .arg(archivePath);
        return false;
    }

    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        const QString name = zip.getCurrentFileName();
        const QString path = outputPathFor(target, name);
        if (path.isEmpty())
            return false;

        // A directory entry is a directory, not a file that fails to be written.
        if (name.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(path)) {
                qCWarning(lcUpdate).noquote() << "(unzipArchiv()): Konnte Verzeichnis nicht anlegen: ";
                return false;
            }
            QFile::setPermissions(path, unpackedMode);
            continue;
        }
        // Archives need not list their directories, so the parent is made for each file; mkpath
        // succeeds when it is already there.
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            qCWarning(lcUpdate).noquote() << "(unzipArchiv()): Konnte Verzeichnis nicht anlegen: ";
            return false;
        }

        QuaZipFile entry(&zip);
        if (!entry.open(QIODevice::ReadOnly)) {
            qCDebug(lcUpdate).noquote() << "nich lesbar";
            return false;
        }

        // Written beside the old file and renamed over it: a failed write keeps the old file,
        // and a running program can be replaced. Unpacked files need no flush to the disk of
        // their own (the updater's copy into the installation does that), which keeps a large
        // package quick.
        const bool existed = QFileInfo::exists(path);
        // Placed in the directory of the final file, because rename works only within one file
        // system. The destructor deletes the file on every return before auto-removal is switched
        // off below, so a failed entry leaves no remnant.
        QTemporaryFile file(QFileInfo(path).absolutePath() + QStringLiteral("/.unzip-XXXXXX"));
        if (!file.open()) {
            qCDebug(lcUpdate).noquote() << "konnte ned zum schreiben oeffnen" << zip.getZipError();
            entry.close();
            return false;
        }
        const bool copied = copyEntry(entry, file);
        entry.close();
        // The entry's checksum is checked when it is closed.
        if (!copied || entry.getZipError() != 0 || !file.flush()) {
            qCDebug(lcUpdate).noquote() << "konnte ned zum schreiben oeffnen" << entry.getZipError();
            return false;
        }
        // This rename replaces an existing file in one step, which QFile::rename refuses to do. It
        // needs the flush above, since the temporary file is still open here.
        const bool replaced = ::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) == 0;
        if (replaced)
            file.setAutoRemove(false);
        if (verbose && existed)
            qCDebug(lcUpdate).noquote() << (replaced ? QStringLiteral("erfolgreich") : QStringLiteral("fehlgeschlagen"))
                                        << path;
        if (!replaced) {
            qCDebug(lcUpdate).noquote() << "konnte ned zum schreiben oeffnen" << zip.getZipError();
            return false;
        }
        QFile::setPermissions(path, unpackedMode);
    }
    zip.close();
    return true;
}

bool ZipUnzip::zipFileArchiv(QString base, QString folder, QFileInfo archive)
{
    const QString source = base + QLatin1Char('/') + folder;
    const QDir sourceDir(source);
    if (!sourceDir.exists()) {
        qCDebug(lcUpdate).noquote() << QStringLiteral("Ordner nicht gefunden") << sourceDir.absolutePath();
        return false;
    }

    // The archive reaches the disk only when it was written whole: a write error (a full disk)
    // shows when it is committed, and an older archive of that name stays until then.
    QSaveFile output(base + QLatin1Char('/') + archive.fileName());
    // Declared after output, so it is destroyed first: on an early return it still has its device
    // when it closes. What it writes then is dropped, since output is not committed.
    QuaZip zip(&output);
    // Closing the archive must not close the device, as a QSaveFile may be finished only through
    // commit.
    zip.setAutoClose(false);
    zip.setFileNameCodec("IBM850");
    // Sizes go into the local headers, as office programs expect of "mimetype".
    zip.setDataDescriptorWritingEnabled(false);
    if (!output.open(QIODevice::WriteOnly) || !zip.open(QuaZip::mdCreate, nullptr)) {
        qCDebug(lcUpdate).noquote() << QStringLiteral("Konnte Archiv nicht anlegen: ") + sourceDir.absolutePath();
        return false;
    }

    const QLatin1String excluded("LTGR_Template.ods");
    const QLatin1String mimetype("mimetype");
    const QDir::SortFlags order = QDir::Name | QDir::IgnoreCase;

    // Entry name and absolute path, in archive order; OpenDocument wants "mimetype" first.
    QList<QPair<QString, QString>> files;
    // Added ahead of the sorted items, where "content.xml" would otherwise precede it; the loop
    // below then leaves the top-level one out so that it is not packed twice.
    if (QFileInfo(sourceDir.filePath(mimetype)).isFile())
        files.append({mimetype, sourceDir.filePath(mimetype)});
    const QFileInfoList items = sourceDir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, order);
    for (const QFileInfo &item : items) {
        if (item.isDir()) {
            // Only files one level down are taken. Deeper folders are passed over, and an empty
            // sub-folder leaves no trace in the archive, because entries are made for files alone.
            const QFileInfoList inner = QDir(item.absoluteFilePath()).entryInfoList(QDir::Files, order);
            for (const QFileInfo &file : inner) {
                if (file.fileName() != excluded)
                    files.append({item.fileName() + QLatin1Char('/') + file.fileName(), file.absoluteFilePath()});
            }
        } else if (item.fileName() != excluded && item.fileName() != mimetype) {
            files.append({item.fileName(), item.absoluteFilePath()});
        }
    }

    QByteArray buffer(copyChunk, Qt::Uninitialized);
    for (const auto &[name, path] : files) {
        QFile input(path);
        if (!input.open(QIODevice::ReadOnly)) {
            qCDebug(lcUpdate).noquote() << QStringLiteral("Datei nicht gefunden: ") + name;
            return false;
        }
        QuaZipFile entry(&zip);
        // Compared with the full entry name: a "mimetype" in a folder "sub" is named
        // "sub/mimetype" and is compressed like the rest. Method and level 0 store the bytes as
        // they are.
        const bool stored = name == mimetype;
        if (!entry.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, stored ? 0 : Z_DEFLATED,
                        stored ? 0 : Z_DEFAULT_COMPRESSION, false)) {
            qCDebug(lcUpdate).noquote() << QStringLiteral("Datei konnte nich zum schreiben geoeffnet werde: ") + name;
            return false;
        }
        bool failed = false;
        for (;;) {
            const qint64 n = input.read(buffer.data(), buffer.size());
            if (n == 0)
                break;
            if (n < 0 || entry.write(buffer.constData(), n) != n) {
                failed = true;
                break;
            }
        }
        if (failed || entry.getZipError() != 0) {
            qCDebug(lcUpdate).noquote() << QStringLiteral("Es ist ein Schreibfehler aufgetreten: ")
                                        << entry.getZipError();
            return false;
        }
        // Closing finishes the entry and can fail on its own, for instance when the last
        // compressed bytes are written, so the error is asked for again.
        entry.close();
        if (entry.getZipError() != 0) {
            qCDebug(lcUpdate).noquote() << QStringLiteral("Es ist ein Schreibfehler aufgetreten: ")
                                        << entry.getZipError();
            return false;
        }
    }

    zip.close();
    // The central directory is written by the close above, so only now is the archive known to be
    // whole; commit then renames it into place.
    if (zip.getZipError() != 0 || !output.commit()) {
        qCDebug(lcUpdate).noquote() << QStringLiteral("Es sit ein Fehler beim Packen aufgetreten: ")
                                    << zip.getZipError();
        return false;
    }
    return true;
}

bool ZipUnzip::unzipFile(QString archivePath, QString entryName)
{
    QuaZip zip(archivePath);
    if (!zip.open(QuaZip::mdUnzip, nullptr)) {
        qCWarning(lcUpdate, "(unzipFile()): Datei konnte nicht gelesen werden. ERROR: %d", zip.getZipError());
        return false;
    }
    // Selects the entry by name; the QuaZipFile below opens whatever entry is current in zip.
    if (!zip.setCurrentFile(entryName)) {
        qCDebug(lcUpdate).noquote() << "Es wurde ein Fehler in der Zip Datei festgestellt.";
        return false;
    }
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::ReadOnly)) {
        qCWarning(lcUpdate, "Datei konnte nicht geöffnet werden: %d", zip.getZipError());
        return false;
    }
    QTextStream in(&entry);
    QString text;
    while (!in.atEnd()) {
        text += in.readLine();
        qCDebug(lcUpdate).noquote() << QStringLiteral("ausgabe: ") + text;
    }
    return true;
}
