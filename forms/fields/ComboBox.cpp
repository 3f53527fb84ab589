#include "ComboBox.h"

#include "MainFrame.h"

ComboBox::ComboBox(QWidget *parent)
    : QComboBox(parent)
{
    MainFrame::teskdebug("ComboBox", "ComboBox", "QWidget *parent");
    setProperty("touched", false);
    setEnabled(false);
    setEditable(false);
    connect(this, SIGNAL(currentIndexChanged(int)), this, SLOT(isTouched()));
}

void ComboBox::isTouched()
{
    setProperty("touched", true);
}
