#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

class GaugeWidget;
class QLabel;
class QMouseEvent;
class QPaintEvent;
class SparklineWidget;
class TrendArrow;
class WorldClockWidget;

// One tile of a form's dashboard: title, module icon and delete (or new-task) icon, and once a
// type or data arrives one of its content layouts: KPI (value, trend, sparkline), planer
// (overdue and today counts), gauge, or the world clock. Every size follows the user's display
// font size. The scene launches, drags and removes it; the view feeds it server data.
class DashboardItem : public QWidget
{
    Q_OBJECT

public:
    DashboardItem(QString name, QString icon, QString title, QString runtxt, QWidget *parent = nullptr);
    ~DashboardItem() override;

    // The display font size over 10, held between 0.9 and 1.8; read again on every call.
    static double dashboardTileScale();
    // n times the scale, rounded half away from zero.
    static int lengthAt(double n, double scale);
    // Word size and three lines of `maxWidth`: shrinks the font by up to three points, then
    // drops words from the end behind an ellipsis.
    static void fitTileTitle(QLabel *label, const QString &text, int maxWidth);
    static int tileTitleWidth();

    QString runtxt() const { return m_runtxt; }
    void setRuntxt(const QString &runtxt) { m_runtxt = runtxt; }
    QString icon() const { return m_icon; }
    QString title() const { return m_title; }
    QString widgetType() const { return m_widgetType; }
    // What the title label shows now.
    QString text() const;
    QRect deleteRect() const { return m_deleteRect; }
    bool isKpiMode() const { return m_kpiMode; }
    bool isPlanerMode() const { return m_planerMode; }
    bool isGaugeMode() const { return m_gaugeMode; }
    bool isWorldClockMode() const { return m_worldClockMode; }
    bool isNewTaskTile() const;

    void setWidgetType(const QString &type);
    void setText(QString text);
    void setKpiValue(double value, const QString &unit, int decimals);
    void setTrend(double percent);
    void setSparklineData(const QList<double> &values);
    void setPlanerData(int overdue, int today);
    void setGaugeData(double current, double maximum);
    void setSecondaryText(const QString &text);
    void setWorldClockMode(bool on);
    void setKpiMode(bool on);
    void setPlanerMode(bool on);
    void setGaugeMode(bool on);
    void setWorldClockCities(const QList<QString> &codes);
    QList<QString> getWorldClockCities() const;

signals:
    void worldClockConfigRequested();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The theme's colours on the tile's labels, kept through theme changes.
    void applyStyle();
    void colourText();
    void fitTitle(const QString &text);
    QColor labelColour() const;
    QLabel *iconLabel(const QString &path, const QString &objectName, bool forMouse);
    void placeIcons();
    void setupKpiLayout();
    void layoutKpiRow();
    void setupPlanerLayout();
    void setupGaugeLayout();
    void setupWorldClockLayout();

    QString m_runtxt;
    QString m_icon;
    QString m_title;
    QString m_widgetType;
    QLabel *m_titleLabel = nullptr;
    QRect m_deleteRect;

    bool m_kpiMode = false;
    QLabel *m_kpiValueLabel = nullptr;
    SparklineWidget *m_sparkline = nullptr;
    TrendArrow *m_trendArrow = nullptr;
    QLabel *m_secondaryLabel = nullptr;

    bool m_planerMode = false;
    QLabel *m_overdueIcon = nullptr;
    QLabel *m_overdueCount = nullptr;
    QLabel *m_todayIcon = nullptr;
    QLabel *m_todayCount = nullptr;

    bool m_gaugeMode = false;
    GaugeWidget *m_gaugeWidget = nullptr;
    QLabel *m_gaugeLabel = nullptr;

    bool m_worldClockMode = false;
    WorldClockWidget *m_worldClockWidget = nullptr;
};
