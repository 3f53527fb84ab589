#pragma once

// While one of these lives, the C heap overwrites every block freed, in every thread. For the
// release of objects of a library that copied a secret into a buffer of its own (the credential
// store's jobs): such a copy cannot be wiped from outside, so its release must not leave it in
// freed memory. Keep the scope to the release itself; scopes nest. Left alone where whoever
// runs the client set the heap's own perturbation (MALLOC_PERTURB_, GLIBC_TUNABLES).
class FreedMemoryScrub
{
public:
    FreedMemoryScrub();
    ~FreedMemoryScrub();
    FreedMemoryScrub(const FreedMemoryScrub &) = delete;
    FreedMemoryScrub &operator=(const FreedMemoryScrub &) = delete;
};
