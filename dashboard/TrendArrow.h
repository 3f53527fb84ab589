/*
 * Keeps the trend number beside the text and font derived from it, so that painting only has to
 * read them.
 */
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

// A key figure's trend as an up or down triangle (or a dash) with its rounded percentage.
class TrendArrow : public QWidget
{
    Q_OBJECT

public:
    explicit TrendArrow(QWidget *parent = nullptr);

    void setTrend(double percent);
    void setPositiveColor(const QColor &color);
    void setNegativeColor(const QColor &color);
    void setNeutralColor(const QColor &color);

    double trend() const { return m_trend; }
    QString text() const { return m_text; }
    QFont textFont() const { return m_textFont; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Must run whenever the widget's font changes, because m_textFont is a separate copy.
    void rebuildFont();

    double m_trend = 0;
    QColor m_positiveColor{QStringLiteral("#2ecc71")};
    QColor m_negativeColor{QStringLiteral("#e74c3c")};
    // Has no default here because the constructor takes it from the theme.
    QColor m_neutralColor;
    QFont m_textFont;
    // Matches the starting trend of 0 until setTrend is called.
    QString m_text = QStringLiteral("0%");
};
