/*
 * Creates panes through the web module's function table, passing its absence on as null.
 */
#include "WebPane.h"

#include "WebModule.h"

WebPane *WebPane::create(QWidget *parent, Options options)
{
    const WebFactories *factories = WebModule::factories();
    return factories ? factories->createPane(parent, options) : nullptr;
}
