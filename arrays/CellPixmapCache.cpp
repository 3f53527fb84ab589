#include "CellPixmapCache.h"

#include <QCache>
#include <QCoreApplication>

namespace {

// 32 MiB of decoded pictures; a failed name costs 1 KiB, so at most 32768 of them.
constexpr int cacheLimitKiB = 32 * 1024;
// Longer texts are no resource names; they are neither loaded nor cached.
constexpr int maxNameLength = 256;

QCache<QString, QPixmap> *gp_cellPixmapCache = nullptr;

} // namespace

int cellPixmapCacheLimitKiB()
{
    return cacheLimitKiB;
}

bool containsImageExtension(const QString &text)
{
    if (text.isEmpty())
        return false;
    static const QLatin1String extensions[] = {QLatin1String(".png"), QLatin1String(".jpg"),
                                               QLatin1String(".jpeg"), QLatin1String(".gif")};
    for (qsizetype dot = text.indexOf(QLatin1Char('.')); dot >= 0;
         dot = text.indexOf(QLatin1Char('.'), dot + 1)) {
        const QStringView rest = QStringView(text).mid(dot);
        for (const QLatin1String &extension : extensions) {
            if (rest.startsWith(extension))
                return true;
        }
    }
    return false;
}

void clearCellPixmapCache()
{
    if (gp_cellPixmapCache)
        gp_cellPixmapCache->clear();
}

QPixmap cellPixmap(const QString &name)
{
    if (name.isEmpty() || name.size() > maxNameLength)
        return QPixmap();
    if (!gp_cellPixmapCache) {
        gp_cellPixmapCache = new QCache<QString, QPixmap>(cacheLimitKiB);
        qAddPostRoutine(clearCellPixmapCache);
    }
    if (const QPixmap *cached = gp_cellPixmapCache->object(name))
        return *cached;
    QPixmap pixmap(QStringLiteral(":pics/") + name);
    const qint64 bytes = qint64(pixmap.width()) * pixmap.height() * qMax(1, pixmap.depth() / 8);
    const int cost = int(qBound(qint64(1), bytes / 1024, qint64(cacheLimitKiB)));
    // A picture larger than the whole cache is shown but not kept.
    if (bytes / 1024 <= cacheLimitKiB)
        gp_cellPixmapCache->insert(name, new QPixmap(pixmap), cost);
    return pixmap;
}

int cellPixmapCacheCostKiB()
{
    return gp_cellPixmapCache ? int(gp_cellPixmapCache->totalCost()) : 0;
}
