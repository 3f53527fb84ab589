#pragma once

#include "SharedStylePalettes.h"

#include <QProxyStyle>

// The client's application style: Fusion with the user's text-cursor width and the check-box
// fields' larger indicator, drawing with palettes shared between equal colours.
class TeskAppStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // Takes ownership of the base style.
    explicit TeskAppStyle(QStyle *base);
    ~TeskAppStyle() override;

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;

    static constexpr int checkBoxIndicatorSize = 17;

private:
    // Draws with the option's palette replaced by the shared one of equal colours, then puts the
    // caller's palette back.
    template<typename Draw>
    void drawShared(const QStyleOption *option, Draw draw) const;

    // Drawing is the GUI thread's; the palettes are a cache behind the const drawing calls.
    mutable SharedStylePalettes m_palettes;
};
