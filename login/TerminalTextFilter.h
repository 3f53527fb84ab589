#pragma once

#include <QByteArray>

// Takes the terminal's control sequences out of what a remote shell writes, so the log gets its
// text only: CSI sequences ("\x1b[?2004l"), OSC and other string sequences (window titles),
// two-byte escapes and the C0 controls but line feed and tab. Shell output comes in chunks; a
// sequence cut at a chunk's end is dropped whole across the next one.
class TerminalTextFilter
{
public:
    QByteArray filter(const QByteArray &chunk);

private:
    enum class State { Text, Escape, EscapeIntermediate, Csi, String, StringEscape };

    // A sequence that never ends gives the text back after this many bytes.
    static constexpr int maxSequenceBytes = 512;

    State m_state = State::Text;
    int m_sequenceBytes = 0;
};
