#pragma once

#include <QString>
#include <QStringList>

// Symbolic links of an unpacked full bundle that would lead out of the installation once the
// tree is copied in: absolute ones, and relative ones that resolve outside the tree. They are
// removed from the tree; links within it (lib/libfoo.so -> libfoo.so.6) stay. Returns each
// removed link as "<path in the tree> -> <its target>".
QStringList removeLinksLeadingOut(const QString &tree);
