#pragma once

#include <QByteArrayView>
#include <QString>

namespace TESK {

// Registers a font compiled into the resources with the font database, as
// QFontDatabase::addApplicationFont() does; the font id, or -1. An uncompressed resource is used
// where it lies in the program: read through a file it was copied whole into the heap.
int addResourceFont(const QString &path);

// Makes a font compiled into the resources available to the font database. Where fontconfig
// already offers the very same font file, that one serves and nothing is registered: the
// built-in copy is then never paged in, nor held a second time in the font database. False when
// the font could not be made available.
bool provideResourceFont(const QString &path);

// The file of the fonts fontconfig offers that holds the same font as data: the same file name,
// the same size and the same table directory (every table's tag, checksum, offset and length).
// Empty when there is none.
QString systemFontFileLike(const QString &fileName, QByteArrayView data);

} // namespace TESK
