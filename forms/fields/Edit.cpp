/*
 * Adds nothing to LineEdit but the disabled start.
 */
#include "Edit.h"

Edit::Edit(QWidget *parent)
    : LineEdit(parent)
{
    setEnabled(false);
}
