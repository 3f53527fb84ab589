#include "TRadioGroup.h"

#include "MainFrame.h"

TRadioGroup::TRadioGroup(QWidget *parent)
    : QGroupBox(parent)
{
    MainFrame::teskdebug("TRadioGroup", "TRadioGroup", "QWidget *parent");
}
