#pragma once

#include <QProxyStyle>

// The client's application style: Fusion with the user's text-cursor width and the check-box
// fields' larger indicator.
class TeskAppStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // Takes ownership of the base style.
    explicit TeskAppStyle(QStyle *base);
    ~TeskAppStyle() override;

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;

    static constexpr int checkBoxIndicatorSize = 17;
};
