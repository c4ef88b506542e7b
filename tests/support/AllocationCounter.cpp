#include "AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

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
// Constant-initialised, so reading them never allocates, even on a thread's first allocation.
thread_local std::size_t allocations = 0;
thread_local int openScopes = 0;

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

AllocationCounter::AllocationCounter() : startCount (allocations) { ++openScopes; }
AllocationCounter::~AllocationCounter() { --openScopes; }
std::size_t AllocationCounter::count() const noexcept { return allocations - startCount; }

void AllocationCounter::recordAllocation() noexcept
{
    if (openScopes > 0)
        ++allocations;
}

extern "C"
{
void* malloc (std::size_t size)
{
    AllocationCounter::recordAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    AllocationCounter::recordAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    AllocationCounter::recordAllocation();
    return __libc_realloc (p, size);
}

void free (void* p) { __libc_free (p); }

void* memalign (std::size_t alignment, std::size_t size)
{
    AllocationCounter::recordAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    AllocationCounter::recordAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    AllocationCounter::recordAllocation();
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

void* valloc (std::size_t size)
{
    AllocationCounter::recordAllocation();
    return __libc_valloc (size);
}

void* pvalloc (std::size_t size)
{
    AllocationCounter::recordAllocation();
    return __libc_pvalloc (size);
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
