/*
 * Gives the time from one replaceable function, or the system's current UTC time while that is
 * empty.
 */
#include "DashboardClock.h"

namespace {

std::function<QDateTime()> &source()
{
    static std::function<QDateTime()> s;
    return s;
}

} // namespace

QDateTime DashboardClock::now()
{
    return source() ? source()() : QDateTime::currentDateTimeUtc();
}

void DashboardClock::setSource(std::function<QDateTime()> s)
{
    source() = std::move(s);
}
