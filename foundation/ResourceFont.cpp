#include "ResourceFont.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QResource>

namespace TESK {

int addResourceFont(const QString &path)
{
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression && resource.size() > 0) {
        // The data lives as long as the program; the font database keeps only a reference.
        return QFontDatabase::addApplicationFontFromData(
            QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size())));
    }
    return QFontDatabase::addApplicationFont(path);
}

} // namespace TESK
