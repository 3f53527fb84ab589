#include "TimeEdit.h"

#include "MainFrame.h"

TimeEdit::TimeEdit(QWidget *parent)
    : QTimeEdit(parent)
{
    MainFrame::teskdebug("TimeEdit", "TimeEdit", "QWidget *parent");
}
