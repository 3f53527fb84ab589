#pragma once

// A client runs for days while programs come and go. glibc's default raises its mmap threshold
// after the first large block is freed, so backing stores and images of closed forms end up in
// the heap, between small objects that outlive them, and the pages never go back; and every
// thread that ever allocated keeps an arena of its own. A fixed threshold gives large blocks back
// when they are freed, and a few arenas hold fewer half-used pages. Whoever tunes malloc through
// the environment keeps their own settings. First thing in main(), before any thread starts.
void limitHeapRetention();
