/*
 * Tracks which dialogs are active, which handlers each of them has and which events still wait for
 * a reply. setState and revertState change both stacks together, so an index means the same dialog
 * in each, and handler calls work on the top entry. Events enter one queue, which park and restore
 * empty and refill around a nested dialog and takeNextReplyEvent consumes from the front.
 */
#include "DialogInputState.h"

#include <utility>

DialogInputState::DialogInputState()
    : m_stateStack{Fgl::State(0)}
    , m_eventStack{QList<Fgl::Event>()}
{
}

void DialogInputState::setState(Fgl::State state)
{
    m_stateStack.append(state);
    m_eventStack.append(QList<Fgl::Event>());
    m_sortAllowed = true;
}

// The entry need not be on top: with 0, MENU, INPUT on the stack, reverting MENU leaves INPUT
// current with its handlers.
bool DialogInputState::revertState(Fgl::State state)
{
    // The bottom entry (no dialog) stays, so the stack is never empty.
    for (int i = int(m_stateStack.size()) - 1; i >= 1; --i) {
        if (m_stateStack.at(i) != state)
            continue;
        m_stateStack.removeAt(i);
        m_eventStack.removeAt(i);
        return true;
    }
    return false;
}

// A replacement keeps the old handler's place in the list and adds nothing to m_registeredEvents.
void DialogInputState::registerHandler(const Fgl::Event &handler)
{
    QList<Fgl::Event> &handlers = m_eventStack.last();
    for (Fgl::Event &known : handlers) {
        if (known.type == handler.type && known.attribute == handler.attribute) {
            known = handler;
            return;
        }
    }
    m_registeredEvents.append(handler);
    handlers.append(handler);
}

QList<Fgl::Event> DialogInputState::findHandlers(Fgl::EventType type, const QString &attribute) const
{
    QList<Fgl::Event> found;
    for (const Fgl::Event &handler : m_eventStack.last()) {
        if (handler.type == type && handler.attribute == attribute)
            found << handler;
    }
    return found;
}

bool DialogInputState::hasRegisteredAttribute(const QString &attribute) const
{
    for (const Fgl::Event &handler : m_registeredEvents) {
        if (handler.attribute == attribute)
            return true;
    }
    return false;
}

void DialogInputState::endDialog()
{
    m_eventQueue.clear();
    m_registeredEvents.clear();
}

void DialogInputState::park(QList<Fgl::Event> &parked)
{
    parked.append(std::exchange(m_eventQueue, {}));
}

void DialogInputState::restore(QList<Fgl::Event> &parked)
{
    m_eventQueue.append(std::exchange(parked, {}));
}

std::optional<Fgl::Event> DialogInputState::takeNextReplyEvent(const IdCheck &usable)
{
    while (!m_eventQueue.isEmpty()) {
        if (!usable)
            return m_eventQueue.takeFirst();
        Fgl::Event &first = m_eventQueue.first();
        QStringList kept;
        const QStringList parts = first.id.split(QLatin1Char(','));
        // first.leaveCount stays unchanged during the loop, because the parts are compared with
        // the original count. For "a,b,c" with a count of 2 and "a" refused, the reply carries
        // "b,c" and a count of 1.
        int leaveCount = first.leaveCount;
        for (int i = 0; i < parts.size(); ++i) {
            if (usable(parts.at(i), first)) {
                kept << parts.at(i);
            } else if (i < first.leaveCount) {
                // The cell left belongs to the leading parts; a part left out among them takes
                // its share along.
                --leaveCount;
            }
        }
        if (!kept.isEmpty()) {
            first.id = kept.join(QLatin1Char(','));
            first.leaveCount = qMax(0, leaveCount);
            return m_eventQueue.takeFirst();
        }
        m_eventQueue.removeFirst();
    }
    return std::nullopt;
}
