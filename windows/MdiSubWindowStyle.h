#pragma once

#include <QProxyStyle>

// Stand-in of the style of the containers' sub-window title bars: the application style.
class MdiSubWindowStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // The one instance, parented to the application object.
    static MdiSubWindowStyle *instance();

private:
    MdiSubWindowStyle();
};
