/*
 * Maps a palette's cache key to an index in m_colourSets. The colours are compared when a key is
 * new, and the outcome is stored, so later calls need one hash lookup.
 */
#include "SharedStylePalettes.h"

namespace {

// Both markers are negative and so cannot be mistaken for a list index.
constexpr qsizetype unknownKey = -2;
constexpr qsizetype notShared = -1;

} // namespace

QPalette SharedStylePalettes::shared(const QPalette &palette)
{
    const qint64 key = palette.cacheKey();
    qsizetype set = m_setOfKey.value(key, unknownKey);
    if (set == unknownKey)
        set = remember(palette, key);
    if (set == notShared)
        return palette;
    QPalette shared = m_colourSets.at(set);
    shared.setCurrentColorGroup(palette.currentColorGroup());
    return shared;
}

qsizetype SharedStylePalettes::remember(const QPalette &palette, qint64 key)
{
    qsizetype set = m_colourSets.indexOf(palette);
    if (set < 0 && m_colourSets.size() < maxColourSets) {
        set = m_colourSets.size();
        m_colourSets.append(palette);
    }
    if (set < 0)
        set = notShared;
    // Forgetting keys leaves the colour sets and their indices valid.
    if (m_setOfKey.size() >= maxKnownKeys)
        m_setOfKey.clear();
    m_setOfKey.insert(key, set);
    return set;
}
