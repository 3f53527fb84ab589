#include "VisibilitySettings.h"

int VisibilitySettings::Overrides::fieldOverride(QString name, int defaultValue) const
{
    Q_UNUSED(name);
    return defaultValue;
}

int VisibilitySettings::Overrides::tableColumnOverride(QString table, QString column, int defaultValue) const
{
    Q_UNUSED(table);
    Q_UNUSED(column);
    return defaultValue;
}

int VisibilitySettings::readFieldOverride(FglForm *form, const QString &name, int fallback)
{
    Q_UNUSED(form);
    Q_UNUSED(name);
    return fallback;
}

int VisibilitySettings::readTableColumnOverride(FglForm *form, const QString &table, const QString &column,
                                                int fallback)
{
    Q_UNUSED(form);
    Q_UNUSED(table);
    Q_UNUSED(column);
    return fallback;
}

VisibilitySettings::Overrides VisibilitySettings::loadOverrides(FglForm *form)
{
    Q_UNUSED(form);
    return {};
}

void VisibilitySettings::saveFieldOverride(FglForm *form, QString name, int value)
{
    Q_UNUSED(form);
    Q_UNUSED(name);
    Q_UNUSED(value);
}

void VisibilitySettings::saveTableColumnOverride(FglForm *form, QString table, QString column, int value)
{
    Q_UNUSED(form);
    Q_UNUSED(table);
    Q_UNUSED(column);
    Q_UNUSED(value);
}

void VisibilitySettings::addFieldOverride(QHash<QString, QVariant> &table, QString name, int value)
{
    Q_UNUSED(table);
    Q_UNUSED(name);
    Q_UNUSED(value);
}

void VisibilitySettings::addTableColumnOverride(QHash<QString, QVariant> &table, QString tableName,
                                                QString column, int value)
{
    Q_UNUSED(table);
    Q_UNUSED(tableName);
    Q_UNUSED(column);
    Q_UNUSED(value);
}

void VisibilitySettings::saveOverrides(FglForm *form, QHash<QString, QVariant> table)
{
    Q_UNUSED(form);
    Q_UNUSED(table);
}

QString VisibilitySettings::settingsGroup(FglForm *form, QString table)
{
    Q_UNUSED(form);
    return table;
}

QString VisibilitySettings::saveGroup(FglForm *form)
{
    Q_UNUSED(form);
    return QString();
}

QString VisibilitySettings::visibilityGroup(FglForm *form)
{
    Q_UNUSED(form);
    return QString();
}

bool VisibilitySettings::awaitsContainer(FglForm *form)
{
    Q_UNUSED(form);
    return false;
}
