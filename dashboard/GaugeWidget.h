#pragma once

#include <QColor>
#include <QWidget>

// A key figure against its maximum as a level bar in red, amber or green.
class GaugeWidget : public QWidget
{
    Q_OBJECT

public:
    explicit GaugeWidget(QWidget *parent = nullptr);

    void setData(double current, double maximum);
    void setColors(const QColor &bar, const QColor &track);
    // The fill level in percent, 0 to 100.
    double percentage() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_current = 0;
    double m_maximum = 100;
    QColor m_barColor{QStringLiteral("#3498db")};
    QColor m_trackColor{QStringLiteral("#555555")};
};
