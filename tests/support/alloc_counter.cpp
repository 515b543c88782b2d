// Counting allocations by standing in for malloc, calloc, realloc, free and the aligned forms; each calls
// glibc's own and adds or takes away the block's usable size. Every allocator of the process goes through
// these (operator new, libjpeg, libpng, libtiff, zlib), so the figures are what the process holds.
#include "tests/support/alloc_counter.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LUMIVANE_NO_ALLOC_COUNTER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LUMIVANE_NO_ALLOC_COUNTER 1
#endif
#endif

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace
{

std::atomic<int64_t> inUse{0};
std::atomic<int64_t> peak{0};

#ifndef LUMIVANE_NO_ALLOC_COUNTER
void Took(void* p)
{
    if (p == nullptr)
        return;
    const auto n = static_cast<int64_t>(malloc_usable_size(p));
    const int64_t now = inUse.fetch_add(n, std::memory_order_relaxed) + n;
    int64_t seen = peak.load(std::memory_order_relaxed);
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed))
    {
    }
}

void Gave(void* p)
{
    if (p != nullptr)
        inUse.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
}
#endif

} // namespace

#ifndef LUMIVANE_NO_ALLOC_COUNTER
extern "C"
{
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void* __libc_memalign(std::size_t, std::size_t);
    void __libc_free(void*);

    void* malloc(std::size_t n)
    {
        void* p = __libc_malloc(n);
        Took(p);
        return p;
    }
    void* calloc(std::size_t count, std::size_t n)
    {
        void* p = __libc_calloc(count, n);
        Took(p);
        return p;
    }
    void* realloc(void* old, std::size_t n)
    {
        Gave(old);
        void* p = __libc_realloc(old, n);
        // A failed realloc leaves the old block where it was.
        Took(p != nullptr || n == 0 ? p : old);
        return p;
    }
    void free(void* p)
    {
        Gave(p);
        __libc_free(p);
    }
    void* memalign(std::size_t alignment, std::size_t n)
    {
        void* p = __libc_memalign(alignment, n);
        Took(p);
        return p;
    }
    void* aligned_alloc(std::size_t alignment, std::size_t n)
    {
        return memalign(alignment, n);
    }
    int posix_memalign(void** out, std::size_t alignment, std::size_t n)
    {
        void* p = __libc_memalign(alignment, n);
        if (p == nullptr)
            return ENOMEM;
        Took(p);
        *out = p;
        return 0;
    }
    void* valloc(std::size_t n)
    {
        return memalign(4096, n);
    }
}
#endif

namespace lumivane::test
{

bool AllocationsCounted()
{
#ifdef LUMIVANE_NO_ALLOC_COUNTER
    return false;
#else
    return true;
#endif
}

int64_t AllocatedBytes()
{
    return inUse.load();
}

int64_t AllocationPeak()
{
    return peak.load();
}

void ResetAllocationPeak()
{
    peak.store(inUse.load());
}

} // namespace lumivane::test
