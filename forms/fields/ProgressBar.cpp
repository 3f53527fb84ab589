/*
 * A QProgressBar that starts without text and with touched set to false.
 */
#include "ProgressBar.h"

#include "Trace.h"

ProgressBar::ProgressBar(QWidget *parent)
    : QProgressBar(parent)
{
    TESK::trace("ProgressBar", "ProgressBar", "QWidget *parent");
    setProperty("touched", false);
    setTextVisible(false);
}
