#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

class FglForm;

// The user's choice of hidden fields and table columns, stored per form in settings.ini under
// keys ending in "/hideColumn": above 0 hidden by the user, 0 shown, -1 or missing no choice.
// Choices are written to the form's save group and read from it first, then from its legacy
// group (the form's settings key).
class VisibilitySettings
{
public:
    struct Overrides
    {
        QHash<QString, QString> saveValues;
        QHash<QString, QString> legacyValues;

        QString value(const QString &key) const;
        int fieldOverride(const QString &colName, int fallbackValue) const;
        int tableColumnOverride(const QString &table, const QString &column, int fallbackValue) const;
    };

    static QString settingsGroup(FglForm *form, const QString &fallback);
    static QString visibilityGroup(FglForm *form);
    static QString saveGroup(FglForm *form);
    // True while the form is not yet in the module container MDI mode gives it; its group
    // names change once it is.
    static bool awaitsContainer(FglForm *form);

    // While held (a form being built, every field of it asking), each form's groups are checked
    // against settings.ini once; a choice written meanwhile is still read anew.
    static void holdOverrides();
    static void releaseOverrides();
    static Overrides loadOverrides(FglForm *form);
    static int readFieldOverride(FglForm *form, const QString &colName, int fallbackValue);
    static int readTableColumnOverride(FglForm *form, const QString &table, const QString &column,
                                       int fallbackValue);

    static void saveFieldOverride(FglForm *form, const QString &colName, int value);
    static void addFieldOverride(QHash<QString, QVariant> &values, const QString &colName, int value);
    static void addTableColumnOverride(QHash<QString, QVariant> &values, const QString &table,
                                       const QString &column, int value);
    static void saveOverrides(FglForm *form, const QHash<QString, QVariant> &values);
    static void saveTableColumnOverride(FglForm *form, const QString &table, const QString &column,
                                        int value);
};
