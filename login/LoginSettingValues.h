#pragma once

#include <QString>

#include <initializer_list>

// How the login window reads its ticks from settings-local.ini, where an absent key reads "-1".
namespace LoginSettings {

// True when the text parses as a whole number that is one of the values.
bool parsesAsOneOf(const QString &text, std::initializer_list<int> values);

// The value of a top-level key of settings-local.ini ("-1" when absent).
QString localValue(const QString &key);

} // namespace LoginSettings
