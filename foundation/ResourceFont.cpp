#include "ResourceFont.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QResource>
#include <QtEndian>

#include <fontconfig/fontconfig.h>

namespace TESK {

namespace {

// The sfnt header and its table records; 0 when data is no sfnt font.
qsizetype tableDirectorySize(QByteArrayView data)
{
    if (data.size() < 12)
        return 0;
    const qsizetype size = 12 + 16 * qsizetype(qFromBigEndian<quint16>(data.data() + 4));
    return size <= data.size() ? size : 0;
}

// The bytes of an uncompressed resource where they lie in the program; empty for any other.
QByteArrayView inPlace(const QString &path)
{
    const QResource resource(path);
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression || resource.size() <= 0)
        return {};
    return QByteArrayView(reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size()));
}

} // namespace

int addResourceFont(const QString &path)
{
    const QByteArrayView data = inPlace(path);
    // The data lives as long as the program; the font database keeps only a reference.
    return data.isEmpty() ? QFontDatabase::addApplicationFont(path)
                          : QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(data.data(), data.size()));
}

bool provideResourceFont(const QString &path)
{
    const QByteArrayView data = inPlace(path);
    if (!data.isEmpty() && !systemFontFileLike(QFileInfo(path).fileName(), data).isEmpty())
        return true;
    return addResourceFont(path) >= 0;
}

QString systemFontFileLike(const QString &fileName, QByteArrayView data)
{
    const qsizetype directory = tableDirectorySize(data);
    if (directory == 0 || fileName.isEmpty())
        return {};
    // The same configuration the font database reads; made here if it is not yet.
    FcFontSet *fonts = FcConfigGetFonts(nullptr, FcSetSystem);
    if (!fonts)
        return {};
    const QByteArray wanted = QFile::encodeName(fileName);
    for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8 *file = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file)
            continue;
        const QByteArray candidate(reinterpret_cast<const char *>(file));
        if (!candidate.endsWith('/' + wanted))
            continue;
        QFile font(QFile::decodeName(candidate));
        if (font.size() != data.size() || !font.open(QIODevice::ReadOnly))
            continue;
        if (font.read(directory) == data.first(directory))
            return font.fileName();
    }
    return {};
}

} // namespace TESK
