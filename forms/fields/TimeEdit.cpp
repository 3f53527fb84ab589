/*
 * A QTimeEdit whose constructor passes on the parent and traces the call.
 */
#include "TimeEdit.h"

#include "Trace.h"

TimeEdit::TimeEdit(QWidget *parent)
    : QTimeEdit(parent)
{
    TESK::trace("TimeEdit", "TimeEdit", "QWidget *parent");
}
