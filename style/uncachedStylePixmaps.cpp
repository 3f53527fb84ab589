/*
 * Sets the application-wide QPixmapCache limit to zero, so inserted pixmaps are not kept.
 */
#include "uncachedStylePixmaps.h"

#include <QPixmapCache>

void uncachedStylePixmaps()
{
    QPixmapCache::setCacheLimit(0);
}
