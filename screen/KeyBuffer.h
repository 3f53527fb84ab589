#pragma once

#include <QKeyEvent>
#include <QList>

#include <memory>
#include <vector>

// The type-ahead keys a user typed while the program was busy, oldest first. The buffer owns
// them: a key replayed into a field is taken out before it is sent, so a nested event loop that
// clears the buffer meanwhile cannot delete it under the replay.
class KeyBuffer
{
public:
    KeyBuffer() = default;
    KeyBuffer(const KeyBuffer &) = delete;
    KeyBuffer &operator=(const KeyBuffer &) = delete;

    // Takes ownership.
    void append(std::unique_ptr<QKeyEvent> key);
    KeyBuffer &operator<<(QKeyEvent *key);
    // Keys older than every held one, in their order, before them.
    void prepend(std::vector<std::unique_ptr<QKeyEvent>> keys);

    int size() const { return int(m_keys.size()); }
    bool isEmpty() const { return m_keys.empty(); }
    const QKeyEvent *first() const;
    bool contains(const QKeyEvent *key) const;
    // The keys in order, still owned by the buffer.
    QList<QKeyEvent *> keys() const;

    // Out of the buffer; the caller owns it (null when the key is not in the buffer).
    std::unique_ptr<QKeyEvent> take(const QKeyEvent *key);
    std::unique_ptr<QKeyEvent> takeFirst();
    // All keys out of the buffer, ownership to the caller.
    QList<QKeyEvent *> release();
    void clear() { m_keys.clear(); }

private:
    std::vector<std::unique_ptr<QKeyEvent>> m_keys;
};
