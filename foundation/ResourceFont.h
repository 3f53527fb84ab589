#pragma once

#include <QString>

namespace TESK {

// Registers a font compiled into the resources with the font database, as
// QFontDatabase::addApplicationFont() does; the font id, or -1. An uncompressed resource is used
// where it lies in the program: read through a file it was copied whole into the heap.
int addResourceFont(const QString &path);

} // namespace TESK
