#pragma once

// While one of these lives, every block of the C heap freed in any thread of the process is zeroed
// before the heap takes it back, the small blocks each thread caches for itself included, and a
// block that grows is moved the same way. For the work of a library that copies a secret into
// buffers of its own, possibly in threads of its own (the credential store's jobs, whose backends
// may talk D-Bus from another thread; the WebSocket's UTF-8 message): such a copy cannot be wiped
// from outside, so its release must not leave it in freed memory. Scopes nest and need not end in
// the thread that began them; keep each to the work itself, every free in the process pays for it
// meanwhile. Under a sanitizer, whose heap replaces the C library's, it does nothing.
class FreedMemoryScrub
{
public:
    FreedMemoryScrub();
    ~FreedMemoryScrub();
    FreedMemoryScrub(const FreedMemoryScrub &) = delete;
    FreedMemoryScrub &operator=(const FreedMemoryScrub &) = delete;
};
