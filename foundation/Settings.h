#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QVariant>

// The user's two settings files in ~/.tesk/: settings.ini (shared, travels to the server,
// every access serialised by one process-wide mutex) and settings-local.ini (machine-local,
// no lock, a missing key reads as "-1"). Nothing is cached: every call opens the file,
// reads or writes it and closes it again; only a SettingsWriteBatch holds settings.ini writes
// back until it ends.
//
// Every rewrite goes through TESK::updateIniFile (SettingsFileWriter.h): a checked scratch
// file renamed over the old one, so no reader ever sees a half-written file. Writers return
// false, and write a line to standard error, when the file could not be written.
namespace TESK {

// The one settings.ini lock. Not recursive: code holding it must not call a locking
// function of this file; it may use getPathToSettingsIni(), the local-file functions,
// the lock-free functions of SettingsRepair.h and SettingsFileWriter.h, and its own file
// access.
extern QMutex s_settingsIniMutex;
QMutex *settingsIniMutex();

// Home directory + "/.tesk/" (with the trailing slash).
QString getPathToSettingsIni();

// settings.ini, locked. Readers look in the encoded group first, then in the raw one.
QString readSettingsFromIni(const QString &group, const QString &key);
QString readSettingsFromIni(const QString &group, const QString &key, const QString &defaultValue);
QByteArray readSettingsFromIni1(const QString &group, const QString &key);
QHash<QString, QString> readSettingsGroupFromIni(const QString &group);
QString getAllKeysFromGroup(const QString &group);
bool readLastSortSettings(const QString &group, int *logicalIndex, QString *indicator);

// Writers return true when the file holds the values afterwards (also when nothing had to
// change), false when it could not be written.
bool writeSettingsToIni(const QString &group, const QHash<QString, QVariant> &values);
bool saveSettingsToIni(const QString &group, const QString &key, const QString &value);
bool saveSettingsToIni(const QString &group, const QString &key, const QByteArray &value);
bool replaceSettingsKeysWith(const QString &group, const QString &keyPart,
                             const QHash<QString, QString> &values);

// Empty settings.ini; the number of keys dropped, -1 when the file could not be rewritten.
int clearSettingsIni();
// Same, and set the screen-form reset flag in settings-local.ini; -1 on a failed write.
int resetSettingsIni();

// Group name of the start-menu tree: first (trimmed, non-alphanumerics as "_") + "--" +
// second; the null text when first is blank.
QString menuTreeSettingsGroup(const QString &first, const QString &second);

// settings-local.ini, no lock; the group is used as given (empty = top level).
QString readSettingsFromLocalIni(const QString &group, const QString &key);
bool saveSettingsToLocalIni(const QString &group, const QString &key, const QString &value);
bool removeSettingsFromLocalIni(const QString &group, const QString &key);

// Internal, exposed for the repair and the tests.
QString encodeGroupName(const QString &group);
// Writes values per encoded group in one rewrite (SettingsWriteBatch's end); what
// writeSettingsToIni does for one group.
bool writeSettingsGroupsToIni(const QList<QPair<QString, QHash<QString, QVariant>>> &groups);
// Emptying step without the lock (caller holds s_settingsIniMutex).
int clearSettingsIniLocked();

} // namespace TESK
