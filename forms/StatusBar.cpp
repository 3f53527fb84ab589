#include "StatusBar.h"

StatusBar::StatusBar(QWidget *parent)
    : QStatusBar(parent)
{
    setObjectName(QStringLiteral("StatusBar"));
}

void StatusBar::displayError(QString text)
{
    Q_UNUSED(text);
}

void StatusBar::displayMessage(QString text)
{
    Q_UNUSED(text);
}

void StatusBar::toggleOverwriteMode()
{
}

void StatusBar::showProgress(QString text)
{
    Q_UNUSED(text);
}

void StatusBar::updateProgress(int percent, QString text)
{
    Q_UNUSED(percent);
    Q_UNUSED(text);
}

void StatusBar::hideProgress()
{
}

bool StatusBar::isProgressVisible() const
{
    return false;
}
