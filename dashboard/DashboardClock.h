#pragma once

#include <QDateTime>

#include <functional>

// "Now" for the world clock, its city dialog and the Gantt view's now line, in one place so
// a test sets the time instead of waiting for it.
class DashboardClock
{
public:
    static QDateTime now();
    // A source of the current time; an empty function restores the system clock.
    static void setSource(std::function<QDateTime()> source);
};
