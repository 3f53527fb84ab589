/*
 * Runs a look at once and then ties it to one of two ThemeRelay signals; destroying the context
 * object ends the connection and its repeats.
 */
#include "followTheme.h"

#include "ThemeRelay.h"

#include <QObject>

void followTheme(QObject *context, const std::function<void()> &apply)
{
    if (!context || !apply)
        return;
    apply();
    QObject::connect(ThemeRelay::instance(), &ThemeRelay::ownLooks, context, [apply] { apply(); });
}

void followThemeFirst(QObject *context, const std::function<void()> &apply)
{
    if (!context || !apply)
        return;
    apply();
    QObject::connect(ThemeRelay::instance(), &ThemeRelay::sheetsOfParents, context, [apply] { apply(); });
}
