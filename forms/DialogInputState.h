#pragma once

#include "FglTypes.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The dialogs a 4GL program runs on one form and what its next input request answers: the
// state stack with one handler list per state (same length; the bottom "no dialog" entry is
// never removed), the handlers registered while the dialogs ran, and the outgoing event queue.
class DialogInputState
{
public:
    DialogInputState();

    // ---- dialog states and their handler lists ----
    // A dialog starts: its state with an empty handler list; the arrays may sort again.
    void setState(Fgl::State state);
    // The topmost entry of that state goes with its handler list; false when there is none.
    bool revertState(Fgl::State state);
    // The top of the state stack; 0 without a dialog.
    Fgl::State currentState() const { return m_stateStack.last(); }
    const QList<Fgl::State> &stateStack() const { return m_stateStack; }
    // Handlers of each dialog on the stack, innermost last.
    const QList<QList<Fgl::Event>> &eventStack() const { return m_eventStack; }
    // The handler list of the current dialog.
    const QList<Fgl::Event> &currentHandlers() const { return m_eventStack.last(); }
    // Registers a handler in the current dialog; a second one of the same kind and attribute
    // takes the first one's place.
    void registerHandler(const Fgl::Event &handler);
    // The current dialog's handlers of that kind and attribute (exact), in registration order.
    QList<Fgl::Event> findHandlers(Fgl::EventType type, const QString &attribute) const;
    // Every handler that entered a handler list as a new entry, in registration order.
    const QList<Fgl::Event> &registeredEvents() const { return m_registeredEvents; }
    bool hasRegisteredAttribute(const QString &attribute) const;
    // False while the program sorts its arrays itself (ON KEY F29), until the next dialog.
    bool isSortAllowed() const { return m_sortAllowed; }
    void setSortAllowed(bool allowed) { m_sortAllowed = allowed; }

    // ---- the events waiting for the program's next input request, oldest first ----
    const QList<Fgl::Event> &eventQueue() const { return m_eventQueue; }
    void enqueue(const Fgl::Event &event) { m_eventQueue.append(event); }
    void enqueue(const QList<Fgl::Event> &events) { m_eventQueue.append(events); }
    void clearQueue() { m_eventQueue.clear(); }
    // A dialog ended: its waiting events and the registered handlers go.
    void endDialog();
    // A nested dialog begins: the waiting events move to parked, to be put back unanswered
    // behind what is queued then (restore) when it ends.
    void park(QList<Fgl::Event> &parked);
    void restore(QList<Fgl::Event> &parked);
    // The event the next reply carries. The parts of an event's id that usable refuses are left
    // out; an event without a usable part is dropped. Nothing when no event is left.
    using IdCheck = std::function<bool(const QString &part, const Fgl::Event &event)>;
    std::optional<Fgl::Event> takeNextReplyEvent(const IdCheck &usable = {});

private:
    QList<Fgl::State> m_stateStack;
    QList<QList<Fgl::Event>> m_eventStack;
    QList<Fgl::Event> m_registeredEvents;
    QList<Fgl::Event> m_eventQueue;
    bool m_sortAllowed = true;
};
