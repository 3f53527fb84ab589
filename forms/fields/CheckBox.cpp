#include "CheckBox.h"

#include "MainFrame.h"

CheckBox::CheckBox(QWidget *parent)
    : QCheckBox(parent)
{
    MainFrame::teskdebug("CheckBox", "CheckBox", "QWidget *parent");
    init();
}

CheckBox::CheckBox(QString text, QWidget *parent)
    : QCheckBox(text, parent)
{
    MainFrame::teskdebug("CheckBox", "CheckBox", "QString text, QWidget *parent");
    init();
}

void CheckBox::init()
{
    setProperty("touched", false);
    setTristate(true);
    setCheckState(Qt::PartiallyChecked);
}

void CheckBox::nextCheckState()
{
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}
