#include "AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <malloc.h>
#include <new>

#if defined(__SANITIZE_THREAD__)
 #define QM_THREAD_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define QM_THREAD_SANITIZER 1
 #endif
#endif

#if defined(__SANITIZE_ADDRESS__) || QM_THREAD_SANITIZER
 #define QM_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define QM_SANITIZER_ALLOCATOR 1
 #endif
#endif

namespace
{
// Constant-initialised, so reading them never allocates, even on a thread's first allocation.
thread_local std::size_t allocations = 0;
thread_local long long liveBytes = 0;
thread_local long long peakLiveBytes = 0;
thread_local int openScopes = 0;
} // namespace

// An inner scope restarts the peak, so an outer one sees only what came after it.
AllocationCounter::AllocationCounter() : startCount (allocations), startBytes (liveBytes)
{
    peakLiveBytes = liveBytes;
    ++openScopes;
}

AllocationCounter::~AllocationCounter() { --openScopes; }
std::size_t AllocationCounter::count() const noexcept { return allocations - startCount; }
long long AllocationCounter::peakBytes() const noexcept { return peakLiveBytes - startBytes; }

void AllocationCounter::recordAllocation (std::size_t bytes) noexcept
{
    if (openScopes > 0)
    {
        ++allocations;
        liveBytes += (long long) bytes;
        peakLiveBytes = liveBytes > peakLiveBytes ? liveBytes : peakLiveBytes;
    }
}

void AllocationCounter::recordRelease (std::size_t bytes) noexcept
{
    if (openScopes > 0)
        liveBytes -= (long long) bytes;
}

#if QM_THREAD_SANITIZER || ! QM_SANITIZER_ALLOCATOR
namespace
{
/** Counts a block by the bytes it really takes, as its release will count them. */
void* counted (void* p) noexcept
{
    AllocationCounter::recordAllocation (malloc_usable_size (p));
    return p;
}
} // namespace
#endif

#if QM_SANITIZER_ALLOCATOR

// Declared here rather than through <sanitizer/allocator_interface.h>, which Debian installs for
// clang but not for gcc; both runtimes export it.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                          void (*) (const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size (const volatile void*);

// A sanitizer brings its own allocator and hands every allocation of the process to hooks, so the
// counter listens there instead of replacing malloc: pointers from the sanitizer's heap must never
// reach the C library's free.
namespace
{
void onAllocation (const volatile void*, std::size_t size) { AllocationCounter::recordAllocation (size); }

// The free hook runs while the block still counts as allocated, so its size can be asked for.
void onRelease (const volatile void* p)
{
    if (p != nullptr)
        AllocationCounter::recordRelease (__sanitizer_get_allocated_size (p));
}
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onAllocation, onRelease);
} // namespace

#endif

#if QM_THREAD_SANITIZER

// ThreadSanitizer runs the hooks from its malloc, calloc, realloc and operator new, but not from
// its aligned allocations; these are counted on their way in to its own functions, which it
// exports under these names so that a program may stand in front of them.
extern "C"
{
int __interceptor_posix_memalign (void**, std::size_t, std::size_t);
void* __interceptor_aligned_alloc (std::size_t, std::size_t);
void* __interceptor_memalign (std::size_t, std::size_t);
void* __interceptor_valloc (std::size_t);
void* __interceptor_pvalloc (std::size_t);
}

namespace
{
namespace handOn
{
int posixMemalign (void** result, std::size_t alignment, std::size_t size) { return __interceptor_posix_memalign (result, alignment, size); }
void* alignedAlloc (std::size_t alignment, std::size_t size) { return __interceptor_aligned_alloc (alignment, size); }
void* memalign (std::size_t alignment, std::size_t size) { return __interceptor_memalign (alignment, size); }
void* valloc (std::size_t size) { return __interceptor_valloc (size); }
void* pvalloc (std::size_t size) { return __interceptor_pvalloc (size); }
} // namespace handOn
} // namespace

#elif ! QM_SANITIZER_ALLOCATOR

// The allocation functions of the C library are replaced as well as those of C++: JUCE's heap
// blocks and the FFT library allocate through malloc, past any operator new. The replacements
// count and hand on to the C library's own allocator, which glibc exports for this purpose.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void* __libc_valloc (std::size_t);
void* __libc_pvalloc (std::size_t);
void __libc_free (void*);
}

namespace
{
namespace handOn
{
int posixMemalign (void** result, std::size_t alignment, std::size_t size)
{
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

void* alignedAlloc (std::size_t alignment, std::size_t size) { return __libc_memalign (alignment, size); }
void* memalign (std::size_t alignment, std::size_t size) { return __libc_memalign (alignment, size); }
void* valloc (std::size_t size) { return __libc_valloc (size); }
void* pvalloc (std::size_t size) { return __libc_pvalloc (size); }
} // namespace handOn
} // namespace

namespace
{
void* allocate (std::size_t size)
{
    if (size == 0)
        size = 1;
    if (void* p = std::malloc (size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::size_t alignment)
{
    if (size == 0)
        size = 1;
    void* p = nullptr;
    if (posix_memalign (&p, alignment < sizeof (void*) ? sizeof (void*) : alignment, size) != 0)
        throw std::bad_alloc();
    return p;
}
} // namespace

extern "C"
{
void* malloc (std::size_t size)
{
    return counted (__libc_malloc (size));
}

void* calloc (std::size_t count, std::size_t size)
{
    return counted (__libc_calloc (count, size));
}

void* realloc (void* p, std::size_t size)
{
    const auto released = malloc_usable_size (p);
    void* moved = __libc_realloc (p, size);

    // A failed reallocation leaves the block as it was.
    if (moved != nullptr || size == 0)
        AllocationCounter::recordRelease (released);

    return counted (moved);
}

void free (void* p)
{
    AllocationCounter::recordRelease (malloc_usable_size (p));
    __libc_free (p);
}
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, (std::size_t) alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, (std::size_t) alignment); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

#endif

#if QM_THREAD_SANITIZER || ! QM_SANITIZER_ALLOCATOR

extern "C"
{
int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    const auto status = handOn::posixMemalign (result, alignment, size);
    counted (status == 0 ? *result : nullptr);
    return status;
}

void* aligned_alloc (std::size_t alignment, std::size_t size) { return counted (handOn::alignedAlloc (alignment, size)); }
void* memalign (std::size_t alignment, std::size_t size) { return counted (handOn::memalign (alignment, size)); }
void* valloc (std::size_t size) { return counted (handOn::valloc (size)); }
void* pvalloc (std::size_t size) { return counted (handOn::pvalloc (size)); }
}
#endif
