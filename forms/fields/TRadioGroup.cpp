/*
 * A QGroupBox whose constructor passes on the parent and traces the call.
 */
#include "TRadioGroup.h"

#include "Trace.h"

TRadioGroup::TRadioGroup(QWidget *parent)
    : QGroupBox(parent)
{
    TESK::trace("TRadioGroup", "TRadioGroup", "QWidget *parent");
}
