#include "FreedMemoryScrub.h"

// First: through it the C library's headers define __GLIBC__, tested below.
#include <atomic>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESK_HEAP_REPLACED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TESK_HEAP_REPLACED 1
#endif
#endif

namespace {

// Constant-initialised: the heap is used before any constructor runs.
std::atomic<int> s_scopes{0};

} // namespace

#if defined(__GLIBC__) && !defined(TESK_HEAP_REPLACED)
// glibc's own entry points behind free and realloc. The heap overwrites no block it keeps in a
// thread's cache, whatever M_PERTURB says, and that cache cannot be switched off while the
// process runs; so free itself is taken over (glibc lets a program replace it) and zeroes the
// block while a scope lives, in whichever thread frees it.
extern "C" void __libc_free(void *block);
extern "C" void *__libc_realloc(void *block, std::size_t size);

extern "C" void free(void *block) noexcept
{
    if (block && s_scopes.load(std::memory_order_relaxed) > 0)
        explicit_bzero(block, malloc_usable_size(block));
    __libc_free(block);
}

extern "C" void *realloc(void *block, std::size_t size) noexcept
{
    if (!block || s_scopes.load(std::memory_order_relaxed) == 0)
        return __libc_realloc(block, size);
    if (size == 0) {
        free(block);
        return nullptr;
    }
    // A block that shrinks stays whole: the heap would free its end unwritten.
    const std::size_t held = malloc_usable_size(block);
    if (size <= held)
        return block;
    void *grown = std::malloc(size);
    if (!grown)
        return nullptr;
    std::memcpy(grown, block, held);
    free(block);
    return grown;
}
#endif

FreedMemoryScrub::FreedMemoryScrub()
{
    s_scopes.fetch_add(1, std::memory_order_acq_rel);
}

FreedMemoryScrub::~FreedMemoryScrub()
{
    s_scopes.fetch_sub(1, std::memory_order_acq_rel);
}
