/*
 * Builds the files an update test works on and reads back what the code under test left. The
 * constructor makes the temporary directory and its app folder, which go when the fixture is
 * destroyed. The manifest text is made first, then written as the installed or the offered one;
 * both go through the same file writer. The static helpers need no fixture and take full paths.
 */
#include "UpdateFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

UpdateFixture::UpdateFixture()
    : m_dir(std::make_unique<QTemporaryDir>())
{
    if (m_dir->isValid())
        QDir().mkpath(appDir());
}

QByteArray UpdateFixture::manifest(const QString &version, const QString &checksum, const QMap<QString, QString> &more,
                                   bool platformSection)
{
    QByteArray entries = "<TESK_VERSION>" + version.toUtf8() + "</TESK_VERSION>\n<TESK_RELEASE_DATE>2024-01-31"
                         "</TESK_RELEASE_DATE>\n<TESK_CHECKSUM>" + checksum.toUtf8() + "</TESK_CHECKSUM>\n";
    // The map yields its entries in key order, and values go in unescaped, so markup in them
    // reaches the file as it is.
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        entries += '<' + it.key().toUtf8() + '>' + it.value().toUtf8() + "</" + it.key().toUtf8() + ">\n";
    // The Windows section comes first with version 0.1, so a reader taking the wrong section gets
    // a version other than the one passed in.
    if (platformSection)
        return "<?xml version=\"1.0\"?>\n<VERSIONS>\n<WINDOWS><TESK_VERSION>0.1</TESK_VERSION></WINDOWS>\n<LINUX>\n"
               + entries + "</LINUX>\n</VERSIONS>\n";
    return "<?xml version=\"1.0\"?>\n<TESK>\n" + entries + "</TESK>\n";
}

void UpdateFixture::writeInstalled(const QByteArray &xml) const
{
    writeFile(appPath(QStringLiteral("versions.xml")), xml);
}

void UpdateFixture::writeOffered(const QByteArray &xml) const
{
    writeFile(templatePath(QStringLiteral("tesk.xml")), xml);
}

bool UpdateFixture::writeRecordingProgram(const QString &path, const QString &record, int status)
{
    const QString &base = record;
    // The arguments go to a temporary name and are renamed last: once .args exists, the other two
    // records are complete. cat runs until standard input closes, so .args can't appear before
    // that. `record` stands in single quotes and must hold none itself.
    const QByteArray script = "#!/bin/sh\n"
                              "printf '%s\\n' \"$@\" > '" + base.toUtf8() + ".args.tmp'\n"
                              "cat > '" + base.toUtf8() + ".stdin'\n"
                              "printf '%s\\n' \"$LD_LIBRARY_PATH\" > '" + base.toUtf8() + ".env'\n"
                              "mv '" + base.toUtf8() + ".args.tmp' '" + base.toUtf8() + ".args'\n"
                              "exit " + QByteArray::number(status) + "\n";
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!writeFile(path, script))
        return false;
    return QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

bool UpdateFixture::writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray UpdateFixture::readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList UpdateFixture::filesContaining(const QString &dir, const QByteArray &needle)
{
    QStringList found;
    // Hidden files are searched too, symbolic links are not; a file that cannot be opened is left
    // out of the result.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            found << QDir(dir).relativeFilePath(path);
    }
    return found;
}

QByteArray UpdateFixture::randomPassword()
{
    QByteArray bytes(16, '\0');
    // fillRange counts 32-bit words: 16 bytes are 4 words, giving "pw-" and 32 hex digits.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return "pw-" + bytes.toHex();
}
