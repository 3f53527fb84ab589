#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class GaugeWidget;
class QLabel;
class SparklineWidget;
class WorldClockWidget;

// Stand-in of a dashboard tile: shows its text, its history as a sparkline, its level as a
// gauge or the world clock, and keeps what it is given.
class DashboardItem : public QWidget
{
    Q_OBJECT

public:
    DashboardItem(QString aktivitaet, QString icon, QString text, QString runtxt, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(QString text);
    QString runtxt() const { return m_runtxt; }

    void setWidgetType(QString type) { m_widgetType = type; }
    QString widgetType() const { return m_widgetType; }
    void setSecondaryText(QString text) { m_secondaryText = text; }
    // The world clock layout: one clock over the tile, whose press asks to configure it.
    void setWorldClockMode(bool on);
    bool isWorldClockMode() const { return m_worldClock; }
    void setWorldClockCities(QList<QString> cities);
    QList<QString> getWorldClockCities() const { return m_cities; }
    void setGaugeData(double current, double max);
    void setPlanerData(int overdue, int today);
    void setSparklineData(QList<double> values);

signals:
    void worldClockConfigRequested();

private:
    QLabel *m_label;
    SparklineWidget *m_sparkline = nullptr;
    GaugeWidget *m_gauge = nullptr;
    WorldClockWidget *m_clock = nullptr;
    QString m_text;
    QString m_runtxt;
    QString m_widgetType;
    QString m_secondaryText;
    QList<QString> m_cities;
    bool m_worldClock = false;
};
