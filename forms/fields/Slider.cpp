/*
 * A QSlider whose constructor passes on the parent and traces the call.
 */
#include "Slider.h"

#include "Trace.h"

Slider::Slider(QWidget *parent)
    : QSlider(parent)
{
    TESK::trace("Slider", "Slider", "QWidget *parent");
}
