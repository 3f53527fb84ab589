#include "Progress.h"

Progress::Progress(QWidget *parent)
    : QFrame(parent)
{
}

void Progress::setTitle(QString title)
{
    Q_UNUSED(title);
}

void Progress::setText1(QString text)
{
    Q_UNUSED(text);
}

void Progress::setText1(int value, QString text)
{
    Q_UNUSED(value);
    Q_UNUSED(text);
}

void Progress::showNativeProgressbar()
{
}

void Progress::showImageProgressbar()
{
}
