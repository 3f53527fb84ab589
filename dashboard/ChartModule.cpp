/*
 * Hands out the chart module's factory table through one LateModule object, built on first use and
 * shared by later calls.
 */
#include "ChartModule.h"

#include "LateModule.h"

namespace {

LateModule &module()
{
    static LateModule charts(ChartModule::fileName(), "tesk_chart_factories", "charts");
    return charts;
}

} // namespace

QString ChartModule::fileName()
{
    return QStringLiteral("libtesk_charts.so");
}

const ChartFactories *ChartModule::factories()
{
    return module().table<ChartFactories>();
}
