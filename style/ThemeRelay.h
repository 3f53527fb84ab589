#pragma once

#include <QObject>

// Passes each theme change on in two steps: first to the style sheets that widgets' children
// live under, then to everything else (see followTheme). One per process; GUI thread only.
class ThemeRelay : public QObject
{
    Q_OBJECT

public:
    static ThemeRelay *instance();

signals:
    void sheetsOfParents();
    void ownLooks();

private:
    ThemeRelay();
};
