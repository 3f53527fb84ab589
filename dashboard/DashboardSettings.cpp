/*
 * Reads and writes what is stored for a dashboard as INI keys grouped by company and database. The
 * tile order goes through the TESK helpers, while subscriptions, world clock cities and the
 * migration marker are QSettings values in dashboard_settings.ini. Writers and readers meet only
 * through group and key names, so changing a name builder orphans what is already stored. The
 * migration copies old groups into the same sections the subscription functions use, then sets the
 * marker that makes a later run return at once.
 */
#include "DashboardSettings.h"
#include "DashboardLogging.h"

#include "Settings.h"

#include <QDateTime>
#include <QDebug>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSettings>

namespace {

const QString orderKey = QStringLiteral("order");
const QString citiesKey = QStringLiteral("selectedCities");

// Database first, then company, the reverse of buildSectionName(). The cities get a group of their
// own, so getSubscriptions() does not meet their key.
QString worldClockGroup(const QString &db, const QString &firma)
{
    return QStringLiteral("%1_%2_%3").arg(QStringLiteral("WorldClock"), db, firma);
}

} // namespace

QString DashboardSettings::settingsFilePath()
{
    return TESK::getPathToSettingsIni() + QStringLiteral("dashboard_settings.ini");
}

QString DashboardSettings::mainSettingsFilePath()
{
    return TESK::getPathToSettingsIni() + QStringLiteral("settings.ini");
}

QString DashboardSettings::buildSectionName(const QString &firma, const QString &db)
{
    return firma + QLatin1Char('_') + db;
}

QString DashboardSettings::tileOrderGroup(const QString &contextType, const QString &firma, const QString &db)
{
    // An empty context shares its group with "MASTER": company 1 and database x give
    // TileOrder_MASTER_1_x in both cases.
    const QString context = contextType.isEmpty() ? QStringLiteral("MASTER") : contextType;
    return QStringLiteral("TileOrder_%1_%2_%3").arg(context, firma, db);
}

QStringList DashboardSettings::tileOrder(const QString &contextType, const QString &firma, const QString &db)
{
    // The names are stored as one text separated by spaces, so a tile name must not contain a
    // space. A missing or empty entry gives an empty list, not a list with one empty name.
    return TESK::readSettingsFromIni(tileOrderGroup(contextType, firma, db), orderKey)
        .split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

void DashboardSettings::setTileOrder(const QString &contextType, const QString &firma, const QString &db,
                                     const QStringList &names)
{
    TESK::saveSettingsToIni(tileOrderGroup(contextType, firma, db), orderKey, names.join(QLatin1Char(' ')));
}

int DashboardSettings::tileInsertIndex(const QStringList &order, const QStringList &shown, const QString &name)
{
    // With the order a b c d and the tiles a d shown, c has place 2: a (0) is passed, d (3) lies
    // behind it, so the result is 1.
    const qsizetype a = order.indexOf(name);
    if (a < 0)
        return int(shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const qsizetype b = order.indexOf(shown.at(i));
        // A shown tile the order does not know (b < 0) also ends the search, which keeps the known
        // tiles ahead of the unknown ones.
        if (b < 0 || a < b)
            return int(i);
    }
    return int(shown.size());
}

bool DashboardSettings::isSubscribed(const QString &firma, const QString &db, const QString &name)
{
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    settings.beginGroup(buildSectionName(firma, db));
    // A missing key reads as 0, so a tile nobody subscribed to and one that was unsubscribed look
    // the same.
    return settings.value(name, 0).toInt() == 1;
}

void DashboardSettings::setSubscription(const QString &firma, const QString &db, const QString &name, bool on)
{
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    const QString section = buildSectionName(firma, db);
    settings.beginGroup(section);
    // Unsubscribing removes the key instead of storing 0, so the section does not fill up with old
    // names.
    if (on)
        settings.setValue(name, 1);
    else
        settings.remove(name);
    // The group must be closed first, or the next key would land inside the dashboard's section
    // instead of the file-wide Meta group.
    settings.endGroup();
    settings.setValue(QStringLiteral("Meta/lastModified"), QDateTime::currentDateTime().toString(Qt::ISODate));
    qCDebug(lcDashboard) << "DashboardSettings: setSubscription" << section << name << (on ? "true" : "false");
}

QStringList DashboardSettings::getSubscriptions(const QString &firma, const QString &db)
{
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    settings.beginGroup(buildSectionName(firma, db));
    QStringList names;
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys) {
        bool number = false;
        // The section may hold other keys too, such as those the migration copied. Only a value
        // that parses as the number 1 counts as a subscription.
        if (settings.value(key).toString().toInt(&number) == 1 && number)
            names << key;
    }
    return names;
}

QString DashboardSettings::getSubscriptionsString(const QString &firma, const QString &db)
{
    return getSubscriptions(firma, db).join(QLatin1Char(','));
}

bool DashboardSettings::isMigrationComplete()
{
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    // A file that does not exist yet has no marker and so reads as not migrated.
    return settings.value(QStringLiteral("Meta/migrated"), false).toBool();
}

void DashboardSettings::setMigrationComplete()
{
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Meta/version"), QStringLiteral("1"));
    settings.setValue(QStringLiteral("Meta/migrated"), true);
    settings.setValue(QStringLiteral("Meta/migratedAt"), QDateTime::currentDateTime().toString(Qt::ISODate));
}

bool DashboardSettings::migrateFromSettingsIni()
{
    if (isMigrationComplete()) {
        qCDebug(lcDashboard) << "DashboardSettings: Migration already complete";
        return false;
    }
    // Held until the function returns, so code taking the same mutex cannot change settings.ini
    // while its groups are being copied.
    QMutexLocker lock(TESK::settingsIniMutex());
    int count = 0;
    {
        const QSettings oldFile(mainSettingsFilePath(), QSettings::IniFormat);
        QSettings newFile(settingsFilePath(), QSettings::IniFormat);
        // At least one character must follow the word, so a group called just "Dashboard" is
        // passed over.
        static const QRegularExpression dashboardGroup(QStringLiteral("^Dashboard(.+)$"));
        const QStringList groups = oldFile.childGroups();
        for (const QString &group : groups) {
            const QRegularExpressionMatch match = dashboardGroup.match(group);
            if (!match.hasMatch())
                continue;
            const QString rest = match.captured(1);
            // The old group name has no separator: the leading digits become the company and the
            // remainder the database. "Dashboard12abc" is split into 12 and abc and becomes
            // section 12_abc.
            qsizetype digits = 0;
            while (digits < rest.size() && rest.at(digits).isDigit())
                ++digits;
            const QString section = buildSectionName(rest.left(digits), rest.mid(digits));
            qCDebug(lcDashboard) << "DashboardSettings: Migrating" << group << "to" << section;
            // A second object on the same file, because beginGroup() changes the object it is
            // called on and oldFile is const. The old group is only read and stays in
            // settings.ini.
            QSettings source(mainSettingsFilePath(), QSettings::IniFormat);
            source.beginGroup(group);
            const QStringList keys = source.allKeys();
            for (const QString &key : keys)
                newFile.setValue(section + QLatin1Char('/') + key, source.value(key));
            ++count;
        }
    }
    // Set after the block above has closed newFile and so written out the copied values. The
    // marker is also set when no group matched, so the search is not repeated at the next start.
    setMigrationComplete();
    qCDebug(lcDashboard) << "DashboardSettings: Migrated" << count << "sections";
    return count > 0;
}

QList<QString> DashboardSettings::getWorldClockCities(const QString &db, const QString &firma)
{
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    // Read as text: a list of one code would come back as one string, an empty one as null.
    const QVariant value = settings.value(worldClockGroup(db, firma) + QLatin1Char('/') + citiesKey);
    // A value that QSettings hands back as a list, as it does for unquoted commas in an INI file,
    // is joined again, so both forms take the same split below.
    const QString text = value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(','))
                                                                  : value.toString();
    return text.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

void DashboardSettings::setWorldClockCities(const QString &db, const QString &firma, const QList<QString> &codes)
{
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    const QString group = worldClockGroup(db, firma);
    const QString joined = QStringList(codes).join(QLatin1Char(','));
    // An empty list is stored as an empty text and the key remains, so hasWorldClockConfig() can
    // tell "no cities chosen" from "nothing saved yet".
    settings.setValue(group + QLatin1Char('/') + citiesKey, joined);
    qCDebug(lcDashboard) << "DashboardSettings: setWorldClockCities" << group << joined;
}

bool DashboardSettings::hasWorldClockConfig(const QString &db, const QString &firma)
{
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    return settings.contains(worldClockGroup(db, firma) + QLatin1Char('/') + citiesKey);
}
