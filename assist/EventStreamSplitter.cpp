/*
 * Bytes gather in m_line, finished lines move to m_event, and an empty line puts the event into
 * the m_ready queue. One append() may complete several events or none, so takeEvent() is called
 * until it returns false.
 */
#include "EventStreamSplitter.h"

EventStreamSplitter::EventStreamSplitter(qsizetype maxEventBytes)
    : m_maxEventBytes(maxEventBytes)
{
}

bool EventStreamSplitter::append(const QByteArray &bytes)
{
    if (m_overflowed)
        return false;
    for (const char c : bytes) {
        if (m_afterCr) {
            m_afterCr = false;
            if (c == '\n')
                continue; // the second half of a CRLF
        }
        if (c == '\r') {
            endLine();
            m_afterCr = true;
        } else if (c == '\n') {
            endLine();
        } else {
            m_line.append(c);
            // Checked with each byte, so a line that never ends is bounded too. Events queued
            // before the overflow can still be taken.
            if (m_event.size() + m_line.size() > m_maxEventBytes) {
                m_overflowed = true;
                m_line.clear();
                m_event.clear();
                return false;
            }
        }
    }
    return true;
}

void EventStreamSplitter::endLine()
{
    if (m_line.isEmpty()) {
        if (m_eventHasLines)
            m_ready.append(m_event);
        m_event.clear();
        m_eventHasLines = false;
        return;
    }
    if (m_eventHasLines)
        m_event.append('\n');
    m_event.append(m_line);
    m_eventHasLines = true;
    m_line.clear();
}

bool EventStreamSplitter::takeEvent(QByteArray *event)
{
    if (m_ready.isEmpty())
        return false;
    *event = m_ready.takeFirst();
    return true;
}
