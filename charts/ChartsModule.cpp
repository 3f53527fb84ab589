// The entry point of the chart module: the client loads this library at its first chart.

#include "ChartGraphView.h"
#include "ChartModule.h"

namespace {

GraphView *createGraphView(QWidget *parent)
{
    return new ChartGraphView(parent);
}

const ChartFactories factories{createGraphView};

} // namespace

extern "C" Q_DECL_EXPORT const ChartFactories *tesk_chart_factories()
{
    return &factories;
}
