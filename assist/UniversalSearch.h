#pragma once

#include <QString>

// Stand-in of the universal search popup: so far only its store of recently worked-on
// records, kept newest first in the native settings store under "UniversalSearch/RecentItems"
// as the compact JSON text of an array of objects.
class UniversalSearch
{
public:
    static constexpr int maxRecentItems = 25;

    // Any thread. Ignores records without a serial above 0 or without a real table name; the
    // same table and serial is kept once, at the front, whoever stored it.
    static void addToRecent(QString company, QString userId, QString program, QString tableName,
                            int serial, QString id, QString text);

    static QString settingsOrganization() { return QStringLiteral("Brisel AG"); }
    static QString settingsApplication() { return QStringLiteral("Brisel Desktop Client"); }
    static QString recentItemsKey() { return QStringLiteral("UniversalSearch/RecentItems"); }
};
