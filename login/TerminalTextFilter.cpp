/*
 * Runs a byte-by-byte state machine that copies printable text, line feeds and tabs and swallows
 * escape sequences. An escape byte leaves Text; the bytes after it pick the kind of sequence and
 * find its end. State and byte count are kept between calls, so the chunks of one stream must come
 * in order, and two streams need two objects.
 */
#include "TerminalTextFilter.h"

namespace {

constexpr char escape = '\x1b';
constexpr char bell = '\x07';

} // namespace

QByteArray TerminalTextFilter::filter(const QByteArray &chunk)
{
    QByteArray text;
    text.reserve(chunk.size());
    for (const char c : chunk) {
        // Unsigned, so that UTF-8 bytes from 0x80 up pass the >= 0x20 test below; as signed chars
        // they would be negative and be lost.
        const auto byte = static_cast<unsigned char>(c);
        // Bytes 1 to 512 after the escape can belong to the sequence; the 513th is handled as text
        // again.
        if (m_state != State::Text && ++m_sequenceBytes > maxSequenceBytes)
            m_state = State::Text;
        switch (m_state) {
        case State::Text:
            if (c == escape) {
                m_state = State::Escape;
                m_sequenceBytes = 0;
            } else if (c == '\n' || c == '\t' || (byte >= 0x20 && byte != 0x7f)) {
                text.append(c);
            }
            break;
        case State::Escape:
            if (c == '[')
                m_state = State::Csi;
            else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_')
                m_state = State::String;
            else if (byte >= 0x20 && byte <= 0x2f)
                m_state = State::EscapeIntermediate;
            else
                m_state = State::Text;
            break;
        case State::EscapeIntermediate:
            if (byte < 0x20 || byte > 0x2f)
                m_state = State::Text;
            break;
        case State::Csi:
            // In "\x1b[?2004l" the bytes "?2004" lie in 0x20 to 0x3f and stay in the sequence; "l"
            // (0x6c) ends it and is dropped too.
            if (byte < 0x20 || byte > 0x3f)
                m_state = State::Text;
            break;
        case State::String:
            if (c == bell)
                m_state = State::Text;
            else if (c == escape)
                m_state = State::StringEscape;
            break;
        case State::StringEscape:
            m_state = c == '\\' ? State::Text : State::String;
            break;
        }
    }
    return text;
}
