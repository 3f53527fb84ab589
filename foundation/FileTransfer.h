#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Where files from the server live on the client and how they are written and found again.
// The server names files; these helpers keep those names inside the transfer directory.
namespace FileTransfer {

// The platform's temporary directory, where received files are stored.
QString transferDir();

// The file name that a name from the server stands for, as the FILE command stores it: the
// trimmed name's last part, without any folder; empty when that names no file ("", ".", "..").
QString reducedFileName(const QString &name);

// Writes `bytes` to `path` through a temporary file in the same directory and a rename, so
// the target is never half-written and a symlink planted under its name is replaced rather
// than followed. The new file is readable and writable by the owner only. On failure the
// target is unchanged and `error` (when given) says why.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// The canonical path of the existing regular file that `name` means inside the transfer
// directory (a relative name is taken relative to it, an absolute one must lie in it);
// empty when there is none. `outside` is set when the name leads out of the directory,
// through ".." or a symlink.
QString resolveInTransferDir(const QString &name, bool *outside = nullptr);

// The folders whose local pages the client shows, by the name their addresses use: "help"
// (THELP), "program-help" (the folder beside the program) and "transfer". Real paths, folders
// that do not exist left out; read at each call, as THELP and the transfer directory may change.
QList<QPair<QString, QString>> localPageFolders();

// A value for an XML attribute in double quotes: &, <, >, " and line breaks and tabs as
// references.
QString escapeAttribute(const QString &value);

} // namespace FileTransfer
