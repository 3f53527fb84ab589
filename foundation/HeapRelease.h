#pragma once

// How the client gives memory back to the system after large frames: envelopes, row batches
// and window backing stores run to megabytes and are freed soon after.
namespace TESK {

// Blocks of 256 KiB and more get mappings of their own, which go back to the system when
// freed. glibc would otherwise raise that bound to the largest block freed so far and keep
// every later one in its heaps; once per process, the first call decides.
void keepLargeBlocksMapped();

// Hands the free pages of every heap back to the system.
void releaseFreeHeap();

} // namespace TESK
