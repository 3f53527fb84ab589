/*
 * Reads and writes two INI files through short-lived QSettings objects. Reads of settings.ini
 * build a store under the mutex, let values still gathered by SettingsWriteBatch win over the
 * file, and try the encoded group name before the raw one. Functions that need the file itself to
 * be current flush the batch first, and do so before locking, because the mutex is not recursive.
 * Writes compare with what is stored and reach updateIniFile as an edit callback whose result says
 * whether the file has to be replaced. The functions for the local file skip the mutex, the batch
 * and the name encoding.
 */
#include "Settings.h"
#include "LogCategories.h"

#include "SettingsFileWriter.h"
#include "SettingsWriteBatch.h"

#include <QDir>
#include <QMutexLocker>
#include <QSettings>
#include <QStringList>

#include <cstdio>

namespace TESK {

// Taken before updateIniFile, which then takes its own mutex and lock file. An edit callback for
// settings.ini runs with this one held and must not lock it again.
QMutex s_settingsIniMutex;

namespace {

QString settingsIniFile()
{
    return getPathToSettingsIni() + QStringLiteral("settings.ini");
}

QString localIniFile()
{
    return getPathToSettingsIni() + QStringLiteral("settings-local.ini");
}

void errorLine(const QString &line)
{
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

// Reports only an access error and does not stop the caller: reading goes on, and the values
// simply come back as missing.
void reportUnreadable(const QSettings &store, const char *function)
{
    if (store.status() == QSettings::AccessError)
        errorLine(QStringLiteral("%1: cannot read %2").arg(QLatin1String(function), store.fileName()));
}

// Evaluated once per process, so setting the variable later has no effect. It only has to exist;
// its content does not matter.
bool settingsLogEnabled()
{
    static const bool enabled = qEnvironmentVariableIsSet("TESK_MDI_SETTINGS_LOG");
    return enabled;
}

// The callers hold s_settingsIniMutex, so nothing called from here may lock it. An invalid variant
// from the batch means that nothing is gathered for this key, and the file decides.
QVariant readValue(QSettings &store, const QString &group, const QString &key)
{
    const QVariant pending = SettingsWriteBatch::gathered(group, key);
    if (pending.isValid())
        return pending;
    store.beginGroup(group);
    QVariant value = store.value(key);
    store.endGroup();
    return value;
}

// True when the stored value already says what value would write. Plain values come back
// from the INI file as text, so a number or flag equals its stored text.
bool sameAsStored(const QVariant &stored, const QVariant &value)
{
    if (stored == value)
        return true;
    // A missing key differs even from an empty text, so an empty value is still written the first
    // time.
    if (!stored.isValid() || stored.typeId() != QMetaType::QString)
        return false;
    // The stored text "42" equals the number 42, and "true" equals the flag true. The comparison
    // is by text, not by number: "1.50" differs from 1.5 and is written again as "1.5".
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        return stored.toString() == value.toString();
    default:
        return false;
    }
}

// Appends each key with a trailing bar, as in "posX|posY|". Keys of nested groups come as
// "sub/key". With no keys, out stays as it was, which getAllKeysFromGroup uses to decide on its
// fallback.
void appendKeys(QSettings &store, const QString &group, QString &out)
{
    store.beginGroup(group);
    const QStringList keys = store.allKeys();
    store.endGroup();
    for (const QString &key : keys) {
        out += key;
        out += QLatin1Char('|');
    }
}

} // namespace

QMutex *settingsIniMutex()
{
    return &s_settingsIniMutex;
}

QString getPathToSettingsIni()
{
    return QDir::homePath() + QStringLiteral("/.tesk/");
}

// Turns a group name into plain ASCII: "Größe" becomes "Groesse", while "É", which the table
// lacks, becomes "_". ASCII names pass unchanged, so encoding twice does no harm, and callers
// compare the result with the input to see whether a raw group is worth a look. Different names
// can end up as the same group.
QString encodeGroupName(const QString &group)
{
    static const struct {
        const char16_t *from;
        const char *to;
    } replacements[] = {
        {u"ä", "ae"}, {u"ö", "oe"}, {u"ü", "ue"}, {u"Ä", "Ae"}, {u"Ö", "Oe"}, {u"Ü", "Ue"},
        {u"ß", "ss"}, {u"é", "e"},  {u"è", "e"},  {u"ê", "e"},  {u"à", "a"},  {u"â", "a"},
        {u"ù", "u"},  {u"û", "u"},  {u"ô", "o"},  {u"î", "i"},  {u"ï", "i"},  {u"ç", "c"},
    };
    QString encoded = group;
    for (const auto &r : replacements)
        encoded.replace(QString::fromUtf16(r.from), QLatin1String(r.to));
    // Works on UTF-16 units, so a character stored as a surrogate pair becomes two underscores.
    for (QChar &c : encoded) {
        if (c.unicode() >= 128)
            c = QLatin1Char('_');
    }
    return encoded;
}

QString readSettingsFromIni(const QString &group, const QString &key)
{
    QMutexLocker locker(&s_settingsIniMutex);
    QSettings store(settingsIniFile(), QSettings::IniFormat);
    reportUnreadable(store, "TESK::readSettingsFromIni");
    const QString encoded = encodeGroupName(group);

    // Logs only lookups of posX in groups containing "--", the form menuTreeSettingsGroup builds;
    // all other reads stay silent.
    if (settingsLogEnabled() && group.contains(QLatin1String("--")) && key == QLatin1String("posX")) {
        const QStringList groups = store.childGroups();
        std::fprintf(stderr, "TESK::readSettingsFromIni - Looking for group='%s' (encoded='%s')\n",
                     group.toUtf8().constData(), encoded.toUtf8().constData());
        std::fprintf(stderr, "  All %d groups in INI:\n", int(groups.size()));
        for (const QString &g : groups)
            std::fprintf(stderr, "    '%s'\n", g.toUtf8().constData());
        std::fflush(stderr);
    }

    QString value = readValue(store, encoded, key).toString();
    // An empty value counts as missing here, so an entry under the raw name shows through even
    // when the encoded group holds the key with an empty text.
    if (value.isEmpty() && encoded != group)
        value = readValue(store, group, key).toString();
    return value;
}

// The default also replaces a stored empty text: a caller cannot tell a value saved as empty from
// one never saved.
QString readSettingsFromIni(const QString &group, const QString &key, const QString &defaultValue)
{
    QMutexLocker locker(&s_settingsIniMutex);
    QSettings store(settingsIniFile(), QSettings::IniFormat);
    reportUnreadable(store, "TESK::readSettingsFromIni");
    const QString encoded = encodeGroupName(group);
    QString value = readValue(store, encoded, key).toString();
    if (value.isEmpty() && encoded != group)
        value = readValue(store, group, key).toString();
    if (value.isEmpty())
        value = defaultValue;
    return value;
}

QByteArray readSettingsFromIni1(const QString &group, const QString &key)
{
    QMutexLocker locker(&s_settingsIniMutex);
    QSettings store(settingsIniFile(), QSettings::IniFormat);
    reportUnreadable(store, "TESK::readSettingsFromIni1");
    const QString encoded = encodeGroupName(group);
    QByteArray value = readValue(store, encoded, key).toByteArray();
    if (value.isEmpty() && encoded != group)
        value = readValue(store, group, key).toByteArray();
    return value;
}

// Merges three sources in order: the encoded group in the file, the gathered values over it, then
// the raw group for whatever is still missing or empty.
QHash<QString, QString> readSettingsGroupFromIni(const QString &group)
{
    QMutexLocker locker(&s_settingsIniMutex);
    QSettings store(settingsIniFile(), QSettings::IniFormat);
    reportUnreadable(store, "TESK::readSettingsGroupFromIni");
    const QString encoded = encodeGroupName(group);

    QHash<QString, QString> result;
    store.beginGroup(encoded);
    const QStringList keys = store.allKeys();
    for (const QString &key : keys)
        result.insert(key, store.value(key).toString());
    store.endGroup();
    // Overlaying the gathered values keeps the batch open, where a flush would write it out early.
    const QHash<QString, QVariant> pending = SettingsWriteBatch::gatheredGroup(encoded);
    for (auto it = pending.constBegin(); it != pending.constEnd(); ++it)
        result.insert(it.key(), it.value().toString());

    if (encoded != group) {
        store.beginGroup(group);
        const QStringList rawKeys = store.allKeys();
        for (const QString &key : rawKeys) {
            // The raw group only fills gaps. If the encoded group has a=1 and an empty b, and the
            // raw one has a=9 and b=2, the result is a=1 and b=2.
            const auto it = result.constFind(key);
            if (it == result.constEnd() || it->isEmpty())
                result.insert(key, store.value(key).toString());
        }
        store.endGroup();
    }
    return result;
}

QString getAllKeysFromGroup(const QString &group)
{
    // The key list comes from the file alone, so gathered values must be in it first. Writing them
    // takes the settings mutex, hence the flush before the lock.
    SettingsWriteBatch::flush();
    QMutexLocker locker(&s_settingsIniMutex);
    QSettings store(settingsIniFile(), QSettings::IniFormat);
    reportUnreadable(store, "TESK::getAllKeysFromGroup");
    const QString encoded = encodeGroupName(group);
    QString keys;
    appendKeys(store, encoded, keys);
    // All or nothing, unlike readSettingsGroupFromIni: a single key in the encoded group hides the
    // raw group's keys.
    if (keys.isEmpty() && encoded != group)
        appendKeys(store, group, keys);
    return keys;
}

// Either pointer may be null; both targets stay untouched when no sort is found and the result is
// false.
bool readLastSortSettings(const QString &group, int *logicalIndex, QString *indicator)
{
    SettingsWriteBatch::flush();
    QMutexLocker locker(&s_settingsIniMutex);
    QSettings store(settingsIniFile(), QSettings::IniFormat);
    reportUnreadable(store, "TESK::readLastSortSettings");
    const QString encoded = encodeGroupName(group);

    // Table views save their sort under the form group and under menu-tree groups that end
    // in "--" + the form group; the most recent header sort wins.
    QStringList candidates{encoded};
    if (encoded != group)
        candidates << group;
    // For the form group "Orders" this matches a top-level group such as "Sales--Orders". Both
    // spellings are tried, since the part after the dashes may be stored encoded or raw.
    const QString encodedSuffix = QStringLiteral("--") + encoded;
    const QString rawSuffix = QStringLiteral("--") + group;
    const QStringList topGroups = store.childGroups();
    for (const QString &g : topGroups) {
        if (g.endsWith(encodedSuffix) || g.endsWith(rawSuffix))
            candidates << g;
    }

    QString bestIndicator;
    qint64 bestTime = -1;
    int bestColumn = 0;
    for (const QString &candidate : std::as_const(candidates)) {
        store.beginGroup(candidate);
        const QString sortIndicator = store.value(QStringLiteral("sortIndicator")).toString();
        const QString indexText = store.value(QStringLiteral("sortLogicalIndex")).toString();
        const qint64 updatedAt = store.value(QStringLiteral("sortUpdatedAt")).toLongLong();
        store.endGroup();
        if (sortIndicator.isEmpty())
            continue;
        // A missing time reads as 0, and a tie keeps the earlier candidate. With the form group at
        // 0 and two menu groups both at 500, the first of those two wins.
        if (bestIndicator.isEmpty() || updatedAt > bestTime) {
            bool ok = false;
            const int column = indexText.toInt(&ok, 10);
            bestTime = updatedAt;
            // An unreadable column falls back to 0 without discarding the candidate; only an empty
            // indicator does that.
            bestColumn = ok ? column : 0;
            bestIndicator = sortIndicator;
        }
    }

    if (bestIndicator.isEmpty())
        return false;
    if (logicalIndex)
        *logicalIndex = bestColumn;
    if (indicator)
        *indicator = bestIndicator;
    return true;
}

// The name is encoded before gathering because readValue looks the batch up by encoded name. Once
// a batch has taken the values, true says only that they are held, not that the file has them.
bool writeSettingsToIni(const QString &group, const QHash<QString, QVariant> &values)
{
    if (values.isEmpty())
        return true;
    const QString encoded = encodeGroupName(group);
    if (SettingsWriteBatch::gather(encoded, values))
        return true;
    return writeSettingsGroupsToIni({{encoded, values}});
}

// Group names must arrive encoded; they are used as given.
bool writeSettingsGroupsToIni(const QList<QPair<QString, QHash<QString, QVariant>>> &groups)
{
    QMutexLocker locker(&s_settingsIniMutex);
    auto differs = [](QSettings &store, const QString &encoded, const QString &key, const QVariant &value) {
        return !sameAsStored(readValue(store, encoded, key), value);
    };

    // Restoring a layout writes what is already there: answer that from a plain read.
    bool anyChange = false;
    {
        QSettings current(settingsIniFile(), QSettings::IniFormat);
        for (const auto &entry : groups) {
            const QHash<QString, QVariant> &values = entry.second;
            for (auto it = values.constBegin(); it != values.constEnd() && !anyChange; ++it)
                anyChange = differs(current, entry.first, it.key(), it.value());
        }
    }
    if (!anyChange)
        return true;

    // Every value is compared again on the copy made under the lock file, since another process
    // may have changed the file after the plain read. If nothing differs any more, the callback
    // returns false and the file stays as it is, which still counts as success.
    return updateIniFile(settingsIniFile(), "TESK::writeSettingsToIni", [&](QSettings &store) {
        bool changed = false;
        for (const auto &entry : groups) {
            const QHash<QString, QVariant> &values = entry.second;
            for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
                if (differs(store, entry.first, it.key(), it.value())) {
                    store.beginGroup(entry.first);
                    store.setValue(it.key(), it.value());
                    store.endGroup();
                    changed = true;
                }
            }
        }
        return changed;
    });
}

bool saveSettingsToIni(const QString &group, const QString &key, const QString &value)
{
    return writeSettingsToIni(group, {{key, QVariant(value)}});
}

// The variant keeps the byte array type, so QSettings stores it in its own byte array notation and
// readSettingsFromIni1 gets the same bytes back.
bool saveSettingsToIni(const QString &group, const QString &key, const QByteArray &value)
{
    return writeSettingsToIni(group, {{key, QVariant(value)}});
}

// Makes values the only keys of the group that contain keyPart. With keyPart "col" and values
// col1=5, a group holding col1=4, col2=7 and posX=3 ends as col1=5 and posX=3. An empty keyPart
// matches every key; empty values only remove.
bool replaceSettingsKeysWith(const QString &group, const QString &keyPart,
                             const QHash<QString, QString> &values)
{
    SettingsWriteBatch::flush();
    QMutexLocker locker(&s_settingsIniMutex);
    const QString encoded = encodeGroupName(group);
    return updateIniFile(settingsIniFile(), "TESK::replaceSettingsKeysWith", [&](QSettings &store) {
        bool changed = false;
        store.beginGroup(encoded);
        const QStringList keys = store.allKeys();
        for (const QString &key : keys) {
            if (key.contains(keyPart) && !values.contains(key)) {
                store.remove(key);
                changed = true;
            }
        }
        store.endGroup();

        // Matching raw keys go even when values names them: the readers fall back to the raw
        // group, so a key left there would reappear after its removal.
        if (encoded != group) {
            store.beginGroup(group);
            const QStringList rawKeys = store.allKeys();
            for (const QString &key : rawKeys) {
                if (key.contains(keyPart)) {
                    store.remove(key);
                    changed = true;
                }
            }
            store.endGroup();
        }

        store.beginGroup(encoded);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            if (!sameAsStored(store.value(it.key()), QVariant(it.value()))) {
                store.setValue(it.key(), it.value());
                changed = true;
            }
        }
        store.endGroup();
        return changed;
    });
}

// Does not flush the batch. A caller does that before locking, or values gathered earlier could be
// written back into the emptied file.
int clearSettingsIniLocked()
{
    int count = 0;
    const bool written = updateIniFile(settingsIniFile(), "TESK::clearSettingsIni", [&](QSettings &store) {
        // Counted before the removal. An empty key with no group open removes everything; a file
        // without keys is not rewritten and gives 0.
        count = int(store.allKeys().size());
        store.remove(QString());
        return count > 0;
    });
    // The count may already be set when the rewrite fails, so only the result of updateIniFile
    // decides.
    return written ? count : -1;
}

int clearSettingsIni()
{
    SettingsWriteBatch::flush();
    QMutexLocker locker(&s_settingsIniMutex);
    return clearSettingsIniLocked();
}

int resetSettingsIni()
{
    SettingsWriteBatch::flush();
    QMutexLocker locker(&s_settingsIniMutex);
    const int count = clearSettingsIniLocked();
    if (count < 0) {
        // The forms were not reset, so the server copy must still be allowed back in.
        qCWarning(lcFoundation, "TESK::resetSettingsIni: settings not emptied, screenFormsReset unchanged");
        return -1;
    }
    // Set only after the emptying succeeded, and under the same lock, which is possible because
    // the local-file functions do not take it. If this step fails, the result is -1 although
    // settings.ini is already empty.
    if (!saveSettingsToLocalIni(QString(), QStringLiteral("screenFormsReset"), QStringLiteral("1"))) {
        qCWarning(lcFoundation, "TESK::resetSettingsIni: dropped %d settings, but screenFormsReset could not be set",
                  int(count));
        return -1;
    }
    std::fprintf(stderr, "TESK::resetSettingsIni: dropped %d settings, screenFormsReset=1\n", count);
    std::fflush(stderr);
    return count;
}

// " Sales 2 " and "Orders" give "Sales_2--Orders". Only ASCII letters and digits survive in the
// first part, so "Käse" becomes "K_se", not "Kaese"; the second part is appended unchanged.
QString menuTreeSettingsGroup(const QString &first, const QString &second)
{
    QString name = first.trimmed();
    if (name.isEmpty())
        return QString();
    for (QChar &c : name) {
        const char16_t u = c.unicode();
        const bool alnum = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        if (!alnum)
            c = QLatin1Char('_');
    }
    return name + QStringLiteral("--") + second;
}

// A file that cannot be read also gives "-1", while a key stored with an empty text gives the
// empty text.
QString readSettingsFromLocalIni(const QString &group, const QString &key)
{
    QSettings store(localIniFile(), QSettings::IniFormat);
    reportUnreadable(store, "TESK::readSettingsFromLocalIni");
    store.beginGroup(group);
    const QString value = store.value(key, QStringLiteral("-1")).toString();
    store.endGroup();
    return value;
}

bool saveSettingsToLocalIni(const QString &group, const QString &key, const QString &value)
{
    if (key.isEmpty())
        return false;
    // Windows and themes set what is mostly stored already: a plain read answers that without
    // the lock file and the scratch copy of a rewrite.
    {
        QSettings current(localIniFile(), QSettings::IniFormat);
        current.beginGroup(group);
        if (sameAsStored(current.value(key), QVariant(value)))
            return true;
    }
    return updateIniFile(localIniFile(), "TESK::saveSettingsToLocalIni", [&](QSettings &store) {
        store.beginGroup(group);
        // Checked again under the lock file, as another process may have stored the value since
        // the plain read.
        const bool changed = !sameAsStored(store.value(key), QVariant(value));
        if (changed)
            store.setValue(key, value);
        store.endGroup();
        return changed;
    });
}

bool removeSettingsFromLocalIni(const QString &group, const QString &key)
{
    // QSettings::remove with an empty key would drop the whole group (or the whole file).
    if (key.isEmpty())
        return true;
    // A key that is not there leaves the file alone and still gives true. There is no plain read
    // beforehand, so even that case takes the lock file and makes a scratch copy.
    return updateIniFile(localIniFile(), "TESK::removeSettingsFromLocalIni", [&](QSettings &store) {
        store.beginGroup(group);
        const bool present = store.contains(key);
        if (present)
            store.remove(key);
        store.endGroup();
        return present;
    });
}

} // namespace TESK
