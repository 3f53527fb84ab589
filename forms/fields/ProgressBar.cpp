#include "ProgressBar.h"

#include "MainFrame.h"

ProgressBar::ProgressBar(QWidget *parent)
    : QProgressBar(parent)
{
    MainFrame::teskdebug("ProgressBar", "ProgressBar", "QWidget *parent");
    setProperty("touched", false);
    setTextVisible(false);
}
