#pragma once

#include "SharedStylePalettes.h"

#include <QHash>
#include <QIcon>
#include <QProxyStyle>

// The client's application style: Fusion with the user's text-cursor width and the check-box
// fields' larger indicator, drawing with palettes shared between equal colours and handing out
// one icon per standard kind.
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

    // The same icon object for every call of a kind and direction: Qt 6.4's pixmap cache keeps
    // the name of every scaled icon pixmap for the rest of the run, and names it after the icon,
    // so a new icon per dialog button or file dialog left a little behind at every dialog.
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;

    static constexpr int checkBoxIndicatorSize = 17;

private:
    // Draws with the option's palette replaced by the shared one of equal colours, then puts the
    // caller's palette back.
    template<typename Draw>
    void drawShared(const QStyleOption *option, Draw draw) const;

    // Drawing is the GUI thread's; the palettes are a cache behind the const drawing calls.
    mutable SharedStylePalettes m_palettes;
    // By kind and layout direction.
    mutable QHash<int, QIcon> m_standardIcons;
};
