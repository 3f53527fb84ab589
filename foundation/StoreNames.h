#pragma once

#include <QString>

// The native settings stores both programs open, by name from one table, so the client
// and the updater always read the same stores.
namespace TESK {

enum class SettingsStore {
    Theme,       // "appearance/theme"
    Install,     // "Install/", "Dashboard/" and the legacy display keys
    Application, // the default store of both programs (the names main() sets)
};

QString storeOrganisation(SettingsStore store);
QString storeApplication(SettingsStore store);

// Organisation name, domain and application name of both programs, before any store is opened.
void setApplicationNames();

} // namespace TESK
