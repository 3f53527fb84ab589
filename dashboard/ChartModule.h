#pragma once

#include <QString>

class GraphView;
class QWidget;

// What the chart module makes.
struct ChartFactories
{
    GraphView *(*createGraphView)(QWidget *parent);
};

// Qt Charts, and with it Qt's OpenGL libraries, stay out of the process until the first chart:
// they live in a module loaded here, once.
class ChartModule
{
public:
    // The module's file name; installed next to the program.
    static QString fileName();
    // Loads the module on first use; null (and one diagnostic line, once) when it cannot be.
    static const ChartFactories *factories();
};

// The module's entry point: extern "C" const ChartFactories *tesk_chart_factories().
using ChartFactoriesEntry = const ChartFactories *(*)();
