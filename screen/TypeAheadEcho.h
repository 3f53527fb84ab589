#pragma once

#include <QKeyEvent>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

// Type-ahead text shown in its field while the program is busy. It is a preview only: when the
// program waits again, every echo is taken back and its key typed anew, so the field's marking
// at the resumption, a NEXT FIELD or a value the program displayed meanwhile treat it as a key
// typed live. Owns the keys it shows.
class TypeAheadEcho
{
public:
    TypeAheadEcho();
    ~TypeAheadEcho();
    TypeAheadEcho(const TypeAheadEcho &) = delete;
    TypeAheadEcho &operator=(const TypeAheadEcho &) = delete;

    // Only editable text can be taken back exactly; other fields act on a key at once.
    static bool canShow(const QWidget *field);

    // Sends the key to the field through send() and keeps what the field looked like before.
    void show(QWidget *field, std::unique_ptr<QKeyEvent> key, const std::function<void()> &send);

    // The shown keys, oldest first, each field back to its text before them where the program
    // left the echo as it was. A key whose field is gone stays as it was shown: the field may
    // have handed its text on already.
    std::vector<std::unique_ptr<QKeyEvent>> takeBack();

    bool isEmpty() const;
    int size() const;
    void clear();

private:
    struct Shown;
    std::vector<Shown> m_shown;
};
