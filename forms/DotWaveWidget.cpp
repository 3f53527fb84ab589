#include "DotWaveWidget.h"

#include <QTimer>

DotWaveWidget::DotWaveWidget(QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
}

void DotWaveWidget::start()
{
}

void DotWaveWidget::stop()
{
}
