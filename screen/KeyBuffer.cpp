/*
 * Keeps key events in a vector of owning pointers, with the oldest at the front. Keys enter at the
 * back, or at the front through prepend, and leave with their ownership. No null is ever stored,
 * so readers can use each entry unchecked.
 */
#include "KeyBuffer.h"

#include <algorithm>
#include <iterator>

void KeyBuffer::append(std::unique_ptr<QKeyEvent> key)
{
    if (key)
        m_keys.push_back(std::move(key));
}

KeyBuffer &KeyBuffer::operator<<(QKeyEvent *key)
{
    // The key must come from new and have no other owner.
    append(std::unique_ptr<QKeyEvent>(key));
    return *this;
}

void KeyBuffer::prepend(std::vector<std::unique_ptr<QKeyEvent>> keys)
{
    // Nulls go first, to keep the same rule as append.
    keys.erase(std::remove(keys.begin(), keys.end(), nullptr), keys.end());
    m_keys.insert(m_keys.begin(), std::make_move_iterator(keys.begin()), std::make_move_iterator(keys.end()));
}

const QKeyEvent *KeyBuffer::first() const
{
    return m_keys.empty() ? nullptr : m_keys.front().get();
}

// Compares addresses only, so even a pointer to a key already deleted may be asked about.
bool KeyBuffer::contains(const QKeyEvent *key) const
{
    return std::any_of(m_keys.begin(), m_keys.end(), [key](const auto &held) { return held.get() == key; });
}

QList<QKeyEvent *> KeyBuffer::keys() const
{
    QList<QKeyEvent *> list;
    list.reserve(int(m_keys.size()));
    for (const auto &key : m_keys)
        list << key.get();
    return list;
}

std::unique_ptr<QKeyEvent> KeyBuffer::take(const QKeyEvent *key)
{
    const auto found = std::find_if(m_keys.begin(), m_keys.end(), [key](const auto &held) { return held.get() == key; });
    if (found == m_keys.end())
        return nullptr;
    // Moved out before the erase, which would otherwise delete the key.
    std::unique_ptr<QKeyEvent> taken = std::move(*found);
    m_keys.erase(found);
    return taken;
}

std::unique_ptr<QKeyEvent> KeyBuffer::takeFirst()
{
    return m_keys.empty() ? nullptr : take(m_keys.front().get());
}

QList<QKeyEvent *> KeyBuffer::release()
{
    QList<QKeyEvent *> list;
    for (auto &key : m_keys)
        list << key.release();
    // The pointers are empty by now, so this deletes no key.
    m_keys.clear();
    return list;
}
