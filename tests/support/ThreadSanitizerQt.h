#pragma once

// Debian's Qt is built without ThreadSanitizer, so the order two of its hand-overs give is
// invisible to it: a queued call (the poster's writes before the post, the receiver's reads in
// the call) and the end of a QThread (the thread's writes, the reads after wait() or
// isFinished() said it ended). In a ThreadSanitizer build this tells it of both: a post wakes
// the receiving loop (release) and the delivery of a queued call or deferred delete acquires;
// a QThread's started and finished signals release, and wait() or isFinished() returning true
// acquire. Other events (keys, timers, paint) acquire nothing, so a field they read must be
// ordered some other way. No effect in other builds.
void modelQtOrderingForThreadSanitizer();
