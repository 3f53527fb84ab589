#include "ProgressBar.h"

ProgressBar::ProgressBar(QWidget *parent)
    : QProgressBar(parent)
{
}
