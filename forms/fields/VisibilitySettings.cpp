/*
 * Reads and writes hide choices in settings.ini through a cache with one entry per form. Reads
 * pass through loadOverrides, which reuses an entry while its group names and file stamp still
 * match, and the returned Overrides resolves a key against the save group and then the legacy
 * group. Writes go to the save group and mark all entries stale. Holds shorten the check further:
 * within one, an entry found valid is not checked again. The cache and the hold counters are plain
 * shared state without locking.
 */
#include "VisibilitySettings.h"

#include "ContainerManager.h"
#include "FglForm.h"
#include "ScreenHandler.h"
#include "Settings.h"

#include <QFile>

#include <sys/stat.h>

namespace {

const QString hideSuffix = QStringLiteral("/hideColumn");

QString tableColumnHideKey(const QString &table, const QString &column)
{
    // Table "t1" and column "c1" give "t1/c1/hideColumn".
    return table + QLatin1Char('/') + column + hideSuffix;
}

// Only an empty value yields the fallback; text that is no number yields 0, which means shown.
int storedInt(const QString &stored, int fallbackValue)
{
    if (stored.isEmpty())
        return fallbackValue;
    bool ok = false;
    const int value = stored.toInt(&ok);
    return ok ? value : 0;
}

// Building a form asks once per field; each form's groups are read once and kept until the
// file changes, the form's group names change, a choice is written here or the form goes.
// Every rewrite of settings.ini renames a new file over the old one, so inode, size and the
// nanosecond modification time together tell a changed file from the one that was read.
struct FileStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    // A file that cannot be read by stat keeps these defaults, so its stamp differs from that of
    // an empty file, whose size is 0.
    off_t size = -1;
    qint64 modifiedNs = -1;

    bool operator==(const FileStamp &other) const
    {
        return device == other.device && inode == other.inode && size == other.size
               && modifiedNs == other.modifiedNs;
    }
};

FileStamp settingsFileStamp()
{
    FileStamp stamp;
    struct stat info;
    const QByteArray path = QFile::encodeName(TESK::getPathToSettingsIni() + QStringLiteral("settings.ini"));
    if (::stat(path.constData(), &info) == 0) {
        stamp.device = info.st_dev;
        stamp.inode = info.st_ino;
        stamp.size = info.st_size;
        // The cast comes first so that the product is computed in 64 bits.
        stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    }
    return stamp;
}

struct CachedGroups
{
    QString saveName;
    QString legacyName;
    FileStamp stamp;
    bool current = true;
    // The hold in which the entry was last found valid; 0 for none.
    quint64 checkedInHold = 0;
    VisibilitySettings::Overrides overrides;
};

// s_holds is the nesting depth, s_hold the number of the latest outermost hold. Numbers start at
// 1, which leaves 0 free to mean no hold.
int s_holds = 0;
quint64 s_hold = 0;

QHash<const FglForm *, CachedGroups> &cache()
{
    static QHash<const FglForm *, CachedGroups> groups;
    return groups;
}

// After a write here; the entries stay, so each form keeps its one clean-up connection.
void forgetCachedGroups()
{
    for (CachedGroups &entry : cache())
        entry.current = false;
}

} // namespace

QString VisibilitySettings::Overrides::value(const QString &key) const
{
    const auto saved = saveValues.constFind(key);
    // An empty saved value counts as missing and lets the legacy group answer.
    if (saved != saveValues.constEnd() && !saved->isEmpty())
        return *saved;
    const auto legacy = legacyValues.constFind(key);
    if (legacy != legacyValues.constEnd())
        return *legacy;
    return QString();
}

int VisibilitySettings::Overrides::fieldOverride(const QString &colName, int fallbackValue) const
{
    return storedInt(value(colName + hideSuffix), fallbackValue);
}

int VisibilitySettings::Overrides::tableColumnOverride(const QString &table, const QString &column,
                                                       int fallbackValue) const
{
    // The key with the table is tried in both groups before the key of the column alone, so a
    // legacy choice for this table wins over a saved one for the column.
    QString stored = value(tableColumnHideKey(table, column));
    if (stored.isEmpty())
        stored = value(column + hideSuffix);
    return storedInt(stored, fallbackValue);
}

QString VisibilitySettings::settingsGroup(FglForm *form, const QString &fallback)
{
    return form ? form->settingsKey() : fallback;
}

QString VisibilitySettings::visibilityGroup(FglForm *form)
{
    if (!form)
        return QString();
    ScreenHandler *handler = form->screenHandler();
    if (!handler)
        return QString();
    const QStringList words = handler->windowModuleContext().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString company = handler->contextCompanyId().trimmed();
    const QString database = handler->database().trimmed();
    // The context must have at least four words, of which the last enters the key.
    if (company.isEmpty() || database.isEmpty() || words.size() <= 3)
        return QString();
    QString key = QStringLiteral("visibility_%1_%2_%3").arg(company, database, words.last());
    // Replaced before the form name is appended, so that name stays unchanged. Company "01",
    // database "main db", last word "x" and form "f" give "visibility_01_main_db_x--f".
    key.replace(QLatin1Char(' '), QLatin1Char('_')).replace(QLatin1Char('/'), QLatin1Char('_'));
    return key + QStringLiteral("--") + form->formName();
}

QString VisibilitySettings::saveGroup(FglForm *form)
{
    const QString group = visibilityGroup(form);
    // Without a visibility group the choice goes to the form's settings key, so save and legacy
    // group are then the same.
    return group.isEmpty() ? settingsGroup(form, QString(QLatin1String(""))) : group;
}

bool VisibilitySettings::awaitsContainer(FglForm *form)
{
    if (!form || form->mdiMode() || form->isTabHosted())
        return false;
    ScreenHandler *handler = form->screenHandler();
    if (!handler || handler->windowModuleContext().isEmpty())
        return false;
    return ContainerManager::instance()->isMdiEnabled();
}

void VisibilitySettings::holdOverrides()
{
    // Only the outermost hold takes a new number; entries checked in an earlier hold then no
    // longer match and are checked once more.
    if (s_holds++ == 0)
        ++s_hold;
}

void VisibilitySettings::releaseOverrides()
{
    if (s_holds > 0)
        --s_holds;
}

VisibilitySettings::Overrides VisibilitySettings::loadOverrides(FglForm *form)
{
    auto &groups = cache();
    const auto cached = groups.find(form);
    const quint64 hold = s_holds > 0 ? s_hold : 0;
    // The short way skips both the group names and the stat call. A write clears current, which
    // forces the full check even within the hold.
    if (hold != 0 && cached != groups.end() && cached->current && cached->checkedInHold == hold)
        return cached->overrides;

    const QString saveName = saveGroup(form);
    const QString legacyName = settingsGroup(form, QString());
    // Taken before the groups are read: if the file changes in between, the entry carries the
    // older stamp and the next full check rejects it.
    const FileStamp stamp = settingsFileStamp();
    if (cached != groups.end() && cached->current && cached->saveName == saveName
        && cached->legacyName == legacyName && cached->stamp == stamp) {
        // Outside a hold this stores 0, so the next call checks again.
        cached->checkedInHold = hold;
        return cached->overrides;
    }

    CachedGroups entry;
    entry.saveName = saveName;
    entry.legacyName = legacyName;
    entry.stamp = stamp;
    entry.checkedInHold = hold;
    entry.overrides.saveValues = TESK::readSettingsGroupFromIni(saveName);
    // With equal names a second read would only repeat the first, and legacyValues stays empty.
    if (legacyName != saveName)
        entry.overrides.legacyValues = TESK::readSettingsGroupFromIni(legacyName);

    // Connected only for a form's first entry, or each reload would add a connection. The lambda
    // uses the pointer purely as a key, since the derived part of the form is already gone when
    // destroyed is emitted.
    if (form && cached == groups.end())
        QObject::connect(form, &QObject::destroyed, [form] { cache().remove(form); });
    groups.insert(form, entry);
    return entry.overrides;
}

int VisibilitySettings::readFieldOverride(FglForm *form, const QString &colName, int fallbackValue)
{
    // The group names are still provisional here, so the fallback is returned and nothing is
    // cached.
    if (awaitsContainer(form))
        return fallbackValue;
    return loadOverrides(form).fieldOverride(colName, fallbackValue);
}

int VisibilitySettings::readTableColumnOverride(FglForm *form, const QString &table, const QString &column,
                                                int fallbackValue)
{
    if (awaitsContainer(form))
        return fallbackValue;
    return loadOverrides(form).tableColumnOverride(table, column, fallbackValue);
}

void VisibilitySettings::saveFieldOverride(FglForm *form, const QString &colName, int value)
{
    TESK::saveSettingsToIni(saveGroup(form), colName + hideSuffix, QString::number(value));
    // All entries are dropped because the forms share one file, and within a hold its stamp would
    // not be compared again.
    forgetCachedGroups();
}

void VisibilitySettings::addFieldOverride(QHash<QString, QVariant> &values, const QString &colName, int value)
{
    values.insert(colName + hideSuffix, QString::number(value));
}

void VisibilitySettings::addTableColumnOverride(QHash<QString, QVariant> &values, const QString &table,
                                                const QString &column, int value)
{
    // Written under both keys, so the choice also answers fieldOverride and lookups of the same
    // column in another table without a choice of its own.
    values.insert(tableColumnHideKey(table, column), QString::number(value));
    values.insert(column + hideSuffix, QString::number(value));
}

void VisibilitySettings::saveOverrides(FglForm *form, const QHash<QString, QVariant> &values)
{
    TESK::writeSettingsToIni(saveGroup(form), values);
    forgetCachedGroups();
}

void VisibilitySettings::saveTableColumnOverride(FglForm *form, const QString &table, const QString &column,
                                                 int value)
{
    // A choice made this early is not stored, as it would land in a group the form is about to
    // leave.
    if (awaitsContainer(form))
        return;
    QHash<QString, QVariant> overrides;
    addTableColumnOverride(overrides, table, column, value);
    saveOverrides(form, overrides);
}
