#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// While one lives on a thread, that thread's writes to settings.ini are gathered and written
// in one rewrite when the outermost one ends: closing every window of an ended session must
// not rewrite the file once per window on the GUI thread. Later values of a key win; readers
// on the same thread see the gathered values. Other threads are not affected. A kill before
// the end loses only what was gathered, never what an earlier rewrite stored.
class SettingsWriteBatch
{
public:
    // Values per (encoded) group, in the order the groups were first written.
    using Groups = QList<QPair<QString, QHash<QString, QVariant>>>;

    SettingsWriteBatch();
    ~SettingsWriteBatch();
    SettingsWriteBatch(const SettingsWriteBatch &) = delete;
    SettingsWriteBatch &operator=(const SettingsWriteBatch &) = delete;

    // Adds values of the encoded group; false when no batch is open on this thread.
    static bool gather(const QString &group, const QHash<QString, QVariant> &values);
    // The gathered value of key in the encoded group on this thread; invalid when none.
    static QVariant gathered(const QString &group, const QString &key);
    static QHash<QString, QVariant> gatheredGroup(const QString &group);
    // Writes what this thread gathered so far, for writers and readers that cannot merge it
    // in. True when nothing was pending or the rewrite succeeded.
    static bool flush();
};
