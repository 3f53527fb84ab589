#include "DashboardItem.h"

#include "GaugeWidget.h"
#include "SparklineWidget.h"
#include "WorldClockWidget.h"

#include <QLabel>
#include <QVBoxLayout>

DashboardItem::DashboardItem(QString aktivitaet, QString icon, QString text, QString runtxt, QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
    , m_runtxt(runtxt)
{
    Q_UNUSED(icon);
    setObjectName(aktivitaet);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    setText(text);
}

void DashboardItem::setText(QString text)
{
    m_text = text;
    m_label->setText(text);
}

void DashboardItem::setGaugeData(double current, double max)
{
    if (!m_gauge) {
        m_gauge = new GaugeWidget(this);
        layout()->addWidget(m_gauge);
    }
    m_gauge->setData(current, max);
}

void DashboardItem::setPlanerData(int overdue, int today)
{
    Q_UNUSED(overdue);
    Q_UNUSED(today);
}

void DashboardItem::setSparklineData(QList<double> values)
{
    if (!m_sparkline) {
        m_sparkline = new SparklineWidget(this);
        layout()->addWidget(m_sparkline);
    }
    m_sparkline->setData(values);
}

void DashboardItem::setWorldClockMode(bool on)
{
    m_worldClock = on;
    if (on && !m_clock) {
        m_clock = new WorldClockWidget(this);
        m_clock->setObjectName(QStringLiteral("worldClockWidget"));
        layout()->addWidget(m_clock);
        m_clock->setSelectedCities(m_cities);
        connect(m_clock, &WorldClockWidget::configureRequested, this, &DashboardItem::worldClockConfigRequested);
    }
}

void DashboardItem::setWorldClockCities(QList<QString> cities)
{
    m_cities = cities;
    if (m_clock)
        m_clock->setSelectedCities(cities);
}
