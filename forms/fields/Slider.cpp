#include "Slider.h"

#include "MainFrame.h"

Slider::Slider(QWidget *parent)
    : QSlider(parent)
{
    MainFrame::teskdebug("Slider", "Slider", "QWidget *parent");
}
