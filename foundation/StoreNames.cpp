/*
 * Looks up the organisation and application names of a settings store in one fixed table and gives
 * the default store's names to the application object.
 */
#include "StoreNames.h"

#include <QCoreApplication>

namespace TESK {

namespace {

struct StoreName
{
    SettingsStore store;
    const char *organisation;
    const char *application;
};

constexpr StoreName storeNames[] = {
    {SettingsStore::Theme, "Brisel AG", "Brisel Desktop Client"},
    {SettingsStore::Install, "BRISEL", "TESK"},
    {SettingsStore::Application, "BRISEL", "TESK - Brisel Desktop Client"},
};

// Searches by value, so rows need not follow the enum's order. A store without a row gets the
// first one, which makes that row the fallback.
const StoreName &entry(SettingsStore store)
{
    for (const StoreName &name : storeNames) {
        if (name.store == store)
            return name;
    }
    return storeNames[0];
}

const char *const organisationDomain = "brisel.ch";

} // namespace

QString storeOrganisation(SettingsStore store)
{
    return QString::fromLatin1(entry(store).organisation);
}

QString storeApplication(SettingsStore store)
{
    return QString::fromLatin1(entry(store).application);
}

// A QSettings made without arguments takes its names from here, so this has to run before the
// first one.
void setApplicationNames()
{
    QCoreApplication::setOrganizationName(storeOrganisation(SettingsStore::Application));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(organisationDomain));
    QCoreApplication::setApplicationName(storeApplication(SettingsStore::Application));
}

} // namespace TESK
