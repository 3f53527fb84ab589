#pragma once

#include <functional>

class QObject;

// Work a worker thread hands to the thread of `context` (the application object when null: the
// GUI thread) and waits for; run directly when called on that thread. While it waits the caller
// polls `cancelled` and gives up as soon as it says so: work that has not started by then never
// runs, and work that runs holds the call's lock, so a caller that gives up never leaves it half
// done and the work may write into the caller's locals. A call thrown away before it ran (its
// context deleted, its event removed) ends the wait at once. True only when the work ran.
namespace GuiThreadCall {

bool run(const std::function<void()> &work, const std::function<bool()> &cancelled, QObject *context = nullptr);

} // namespace GuiThreadCall
