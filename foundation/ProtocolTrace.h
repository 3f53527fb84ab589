#pragma once

#include <QString>

// Always-on ring of the last protocol exchanges of the process, pasted into incident
// reports below "----- recent protocol exchanges (newest last) -----".
class ProtocolTrace
{
public:
    static constexpr int maxEntries = 120;
    static constexpr int foldWindow = 8; // a repeat among the newest this many is folded in

    // direction: '<' received from a runtime, '>' sent, 'E' cell editor created
    static void record(char direction, QString const &text);
    // One line per entry, oldest first; "(no protocol trace captured)" when empty.
    static QString dump();
    static void clear();

    // The stored form of a message: cut, simplified, shortened.
    static QString prepare(QString const &text);
};
