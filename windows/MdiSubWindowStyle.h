#pragma once

#include <QProxyStyle>

// The title bars of the containers' sub-windows in the theme's colours, with flat drawn
// minimise, maximise, restore and close glyphs and no window icon.
class MdiSubWindowStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // Without a base style: the application style is the base.
    MdiSubWindowStyle();
    ~MdiSubWindowStyle() override;

    // The one instance every sub-window shares, parented to the application object.
    static MdiSubWindowStyle *instance();

    void drawComplexControl(QStyle::ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
};
