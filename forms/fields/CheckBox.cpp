/*
 * Starts a check box in the partially checked state and switches it only between checked and
 * unchecked on a click.
 */
#include "CheckBox.h"

#include "Trace.h"

CheckBox::CheckBox(QWidget *parent)
    : QCheckBox(parent)
{
    TESK::trace("CheckBox", "CheckBox", "QWidget *parent");
    init();
}

CheckBox::CheckBox(QString text, QWidget *parent)
    : QCheckBox(text, parent)
{
    TESK::trace("CheckBox", "CheckBox", "QString text, QWidget *parent");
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
    // From partially checked this gives checked; the three-state cycle of QCheckBox would come
    // round to partially checked again.
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}
