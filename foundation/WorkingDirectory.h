#pragma once

#include <QHash>
#include <QString>

// The working directory shared by the client and the updater, the update lock through
// which they tell each other that an update runs, and the versions file of an installation.
namespace TESK {

// The client's application directory: the one set by main(), else the running program's.
// The updater runs from the client's directory or from its "patcher" subfolder; both work
// on the client's directory, its markers, manifests and start file.
QString applicationDir();
void setApplicationDir(const QString &path);
// The client's directory for a program directory: its parent when it is named "patcher".
QString clientDirFor(const QString &programDirPath);

// Parent of the application directory when its path contains "tmp", else its "tmp"
// subdirectory (created on demand; the parent when that fails). Computed on every call.
QString getTemplateDir();
// The same rule applied to a given program directory.
QString templateDirFor(const QString &programDirPath);

QString updateLockPath();
// "<pid> <ms since epoch>"; nothing happens when the file cannot be written.
void writeUpdateLock();
void writeUpdateLock(const QString &lockPath);
// Fresh lock of a living (or unprobeable) process; a stale, garbled or orphaned lock is
// removed and answers false.
bool isUpdateInProgress();
bool isUpdateInProgress(const QString &lockPath);
void clearUpdateLock();
void clearUpdateLock(const QString &lockPath);

// Locks older than this count as left over.
constexpr qint64 updateLockStaleMs = 30 * 60 * 1000;

QString platformUpdateFile();

// What an update manifest may hold at most, however it comes: a real one is a few hundred
// bytes of six entries, so this leaves room for any comment or layout while a broken or
// hostile server can take no more memory or disk than this.
constexpr qint64 updateManifestMaxBytes = 1024 * 1024;

// Entries of an update manifest (the flat form, else the first LINUX element) as tag -> text;
// empty for a missing or broken file.
QHash<QString, QString> readVersionsXml(QString path);

} // namespace TESK
