/*
 * Marks the field as touched at each change of its current index, whether the user or code made
 * it.
 */
#include "ComboBox.h"

#include "Trace.h"

ComboBox::ComboBox(QWidget *parent)
    : QComboBox(parent)
{
    TESK::trace("ComboBox", "ComboBox", "QWidget *parent");
    setProperty("touched", false);
    setEnabled(false);
    setEditable(false);
    connect(this, SIGNAL(currentIndexChanged(int)), this, SLOT(isTouched()));
}

void ComboBox::isTouched()
{
    setProperty("touched", true);
}
