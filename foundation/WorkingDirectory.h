#pragma once

#include <QHash>
#include <QString>

// The working directory shared by the client and the updater, the update lock through
// which they tell each other that an update runs, and the versions file of an installation.
namespace TESK {

// Parent of the program's directory when its path contains "tmp", else its "tmp"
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

// Children of the first LINUX element as tag -> text; empty for a missing or broken file.
QHash<QString, QString> readVersionsXml(QString path);

} // namespace TESK
