#pragma once

#include <QPixmap>
#include <QString>

// Pictures from the client's built-in resources shown in screen-array cells. GUI thread only.

// Whether the text names a picture: some "." in it begins ".png", ".jpg", ".jpeg" or ".gif"
// (lower case; the extension need not end the text).
bool containsImageExtension(const QString &text);

// The picture ":pics/" + name, from a cache bounded in bytes, so that the names a server
// sends cannot grow it without limit. Failed loads are cached too (as a null pixmap).
QPixmap cellPixmap(const QString &name);

// Empties the cache; runs as a post routine of the application object.
void clearCellPixmapCache();

// Upper bound of the cache, in KiB; a null pixmap counts 1.
int cellPixmapCacheLimitKiB();

// What the cache holds now, in KiB.
int cellPixmapCacheCostKiB();
