#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

class FglForm;

// The user's choice of hidden fields and table columns, stored per form in settings.ini
// under keys ending in "/hideColumn".
class VisibilitySettings
{
public:
    struct Overrides
    {
        QHash<QString, QString> values;

        int fieldOverride(QString name, int defaultValue) const;
        int tableColumnOverride(QString table, QString column, int defaultValue) const;
    };

    static int readFieldOverride(FglForm *form, const QString &name, int fallback);
    static int readTableColumnOverride(FglForm *form, const QString &table, const QString &column,
                                       int fallback);
    static Overrides loadOverrides(FglForm *form);
    static void saveFieldOverride(FglForm *form, QString name, int value);
    static void saveTableColumnOverride(FglForm *form, QString table, QString column, int value);
    static void addFieldOverride(QHash<QString, QVariant> &table, QString name, int value);
    static void addTableColumnOverride(QHash<QString, QVariant> &table, QString tableName, QString column,
                                       int value);
    static void saveOverrides(FglForm *form, QHash<QString, QVariant> table);

    static QString settingsGroup(FglForm *form, QString table);
    static QString saveGroup(FglForm *form);
    static QString visibilityGroup(FglForm *form);
    // True while the form is not yet placed in the container it is meant for.
    static bool awaitsContainer(FglForm *form);
};
