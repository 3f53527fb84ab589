/*
 * Swaps HOME for the whole process, and restores it before the temporary directory is deleted.
 */
#include "ScopedHome.h"

ScopedHome::ScopedHome()
    : m_savedHome(qgetenv("HOME"))
{
    if (m_dir.isValid())
        qputenv("HOME", m_dir.path().toLocal8Bit());
}

ScopedHome::~ScopedHome()
{
    qputenv("HOME", m_savedHome);
}
