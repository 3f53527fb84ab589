#pragma once

#include <functional>

class QObject;

// Applies a look built from the theme colours now, and again after every theme change for as
// long as the context object lives: how a widget keeps style sheets and palettes made from
// ThemeColors in step with ThemeManager::themeChanged. GUI thread only.
void followTheme(QObject *context, const std::function<void()> &apply);

// The same for a style sheet that a widget's children live under (a form's, the main window's).
// These run before the looks of followTheme: changing such a sheet gives the children back the
// palettes they had when it was set, so their own colours must come after it.
void followThemeFirst(QObject *context, const std::function<void()> &apply);
