#pragma once

// How the client gives memory back to the system: it runs for days while programs come and go,
// and envelopes, row batches and window backing stores run to megabytes and are freed soon after.
namespace TESK {

// glibc's default raises its mmap threshold to the largest block freed so far, so backing stores,
// images and batches of closed forms end up in the heap between small objects that outlive them,
// and their pages never go back; and every thread that ever allocated keeps an arena of its own.
// Blocks of 128 KiB and more get mappings of their own, which go back when freed, and four arenas
// hold fewer half-used pages. Whoever tunes malloc through the environment keeps their own
// settings. Once per process, first thing in main(), before any thread starts.
void limitHeapRetention();

// Hands the free pages of every heap back to the system.
void releaseFreeHeap();

} // namespace TESK
