#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QSettings;

// The one way the settings code rewrites a file. A rewrite never leaves a file half-written:
// the new text goes into a scratch file beside it, is checked, and renamed over the old one.
// QSaveFile (and so QSettings' own sync) can commit a file cut short when the disk fills up
// during the last write, which is why the checks here are explicit.
//
// These functions hold the file's QSettings lock file (path + ".lock") against other processes
// and one mutex of their own against other threads, and write a line to standard error,
// prefixed with caller, when they fail. They never take TESK::s_settingsIniMutex, so code
// that holds it (the server sync merging its copy in) uses them for settings.ini.
namespace TESK {

// Applies edit to a copy of the INI file at path and replaces the file with it, after a
// fresh read of the copy gave back exactly what edit left in the store. edit returns false
// when it changed nothing; the file is then left alone. Creates the file's directory when
// missing. True when the file holds the edit afterwards.
bool updateIniFile(const QString &path, const char *caller, const std::function<bool(QSettings &)> &edit);

// Replaces the file at path with content. True when the whole content was written.
bool replaceFileContent(const QString &path, const QByteArray &content, const char *caller);

// The store content parses into as an INI file, read from a scratch file beside path that
// exists only while the lock of path is held: the start-up cleaning of another client cannot
// take it away while it is read, and a kill leaves nothing the cleaning does not remove. The
// lock is free again when this returns, so the caller may sync path. Null (and a line) when
// the scratch file cannot be written or locked.
std::unique_ptr<QSettings> readIniContent(const QString &path, const QByteArray &content, const char *caller);

// Removes the scratch files that interrupted rewrites of the file at path left beside it
// (path, a dot and six letters or digits, optionally ".check", optionally ".lock"; path and
// ".incoming", the server's copy as earlier versions left it), and a lock of the file that no
// live process holds. Returns how many scratch files.
int removeScratchFiles(const QString &path);

} // namespace TESK
