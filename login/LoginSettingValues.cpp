/*
 * Reads top-level keys of the local settings as text and checks such text against a short list of
 * accepted whole numbers.
 */
#include "LoginSettingValues.h"

#include "Settings.h"

namespace LoginSettings {

bool parsesAsOneOf(const QString &text, std::initializer_list<int> values)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // Failed parsing leaves value at 0, which must not match a listed 0.
    if (!ok)
        return false;
    for (int candidate : values) {
        if (value == candidate)
            return true;
    }
    return false;
}

QString localValue(const QString &key)
{
    return TESK::readSettingsFromLocalIni(QString(), key);
}

} // namespace LoginSettings
