#pragma once

#include <QHash>
#include <QList>
#include <QPalette>

// One palette object for each set of colours the style is asked to draw with. Qt's style names
// the pixmaps it caches after the palette's cache key, and Qt 6.4's pixmap cache keeps every name
// it ever held, also after clear(); each widget given colours of its own gets a palette with a key
// of its own, so each form opened left names behind for the rest of the run. Drawn with the shared
// palette, equal colours give equal names, whichever form they come from.
class SharedStylePalettes
{
public:
    // The first palette seen with the same colours as `palette`, in `palette`'s colour group;
    // `palette` itself once the number of different colour sets passes a bound.
    QPalette shared(const QPalette &palette);

private:
    // The index of `palette`'s colours among the shared ones, or that it is not shared.
    qsizetype remember(const QPalette &palette, qint64 key);

    // Bounds what a run with ever new colours costs: beyond it, drawing is as without sharing.
    static constexpr qsizetype maxColourSets = 256;
    // Widgets' palette keys seen, forgotten all at once when this many.
    static constexpr qsizetype maxKnownKeys = 4096;

    QList<QPalette> m_colourSets;
    QHash<qint64, qsizetype> m_setOfKey;
};
