#include "SplashScreen.h"

QPointer<SplashScreen> SplashScreen::s_instance;

SplashScreen::SplashScreen(QWidget *parent)
    : QWidget(parent)
{
    s_instance = this;
}

SplashScreen::~SplashScreen() = default;

SplashScreen *SplashScreen::instance()
{
    return s_instance.data();
}

void SplashScreen::finish(QWidget *window)
{
    Q_UNUSED(window);
}

void SplashScreen::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
}
