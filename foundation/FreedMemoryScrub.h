#pragma once

// While one of these lives, the C heap overwrites every block freed, in every thread; the small
// blocks the heap caches per thread unwritten are zeroed when the scope ends, those of the thread
// that ends it. For the release of objects of a library that copied a secret into a buffer of
// its own (the credential store's jobs, the WebSocket's UTF-8 message): such a copy cannot be
// wiped from outside, so its release must not leave it in freed memory. Keep the scope to the
// release itself, in the thread that frees; scopes nest. The overwriting is left alone where
// whoever runs the client set the heap's own perturbation (MALLOC_PERTURB_, GLIBC_TUNABLES).
class FreedMemoryScrub
{
public:
    FreedMemoryScrub();
    ~FreedMemoryScrub();
    FreedMemoryScrub(const FreedMemoryScrub &) = delete;
    FreedMemoryScrub &operator=(const FreedMemoryScrub &) = delete;
};
