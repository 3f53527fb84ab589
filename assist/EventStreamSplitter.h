#pragma once

#include <QByteArray>
#include <QList>

// Cuts a stream of server-sent events into its events as the bytes arrive. An event ends at an
// empty line; lines end in LF, CRLF or CR, also when a chunk ends between the CR and the LF of
// a line end. An event's text is its lines joined by "\n", without the separator.
class EventStreamSplitter
{
public:
    static constexpr qsizetype defaultMaxEventBytes = 1024 * 1024;

    explicit EventStreamSplitter(qsizetype maxEventBytes = defaultMaxEventBytes);

    // Takes the next bytes of the stream. False once an event has grown beyond the limit; the
    // splitter then takes nothing more, and the stream is to be given up.
    bool append(const QByteArray &bytes);
    // The next complete event, oldest first; false when none is complete.
    bool takeEvent(QByteArray *event);
    bool overflowed() const { return m_overflowed; }

private:
    void endLine();

    qsizetype m_maxEventBytes;
    QByteArray m_line;
    QByteArray m_event;
    bool m_eventHasLines = false;
    bool m_afterCr = false;
    bool m_overflowed = false;
    QList<QByteArray> m_ready;
};
