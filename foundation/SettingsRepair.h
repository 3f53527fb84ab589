#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QSettings;

// Keeps broken content out of settings.ini (binary values cut short, denormal numbers,
// URL-encoded or XML text, garbage section names) and keeps machine-specific layout keys
// from travelling between machines. Apart from the two file functions at the end, nothing
// here opens a file or takes the settings lock: callers hold TESK::s_settingsIniMutex
// where the file is involved.
namespace TESK {

// True when a name part holds one of the denormal markers ("0x0.", "0X0", "0.000000",
// "E-310", "E+0"); callers leave such a part out of a group name.
bool isCorruptSettingsKey(const QString &key);

// Line filter over the whole text of an INI file; returns the repaired text. removed (may
// be null) receives "section ..." and "binary  ..." entries, capped at 40 plus one marker.
QString sanitizeIniContent(const QString &text, QList<QString> *removed);

// Merges the server copy into the local store, local values winning; drops layout keys
// that must not travel. The caller syncs local and reports the counts.
void mergeServerSettings(QSettings &local, const QSettings &server, int &added, int &kept,
                         int &dropped);

// Internal, exposed for the tests.
bool mergeDropsSettingsKey(const QString &key, const QSettings &first, const QSettings &second);
void noteRemoved(QList<QString> *list, const QString &text);

// Replaces settings.ini as a whole through an atomic rename, so a failed or interrupted
// write leaves the old file intact. Lock-free: the caller holds s_settingsIniMutex.
// False (and a line on standard error) when the file could not be written.
bool writeSettingsIniContent(const QByteArray &content);

// Start-up repair: under the lock, remove the scratch files interrupted writes of both
// settings files left, read settings.ini, run sanitizeIniContent over it and
// rewrite it atomically when the text changed. True when the file is sound afterwards
// (also when it is missing); false when it could not be read or rewritten.
bool repairSettingsIni(QList<QString> *removed = nullptr);

} // namespace TESK
