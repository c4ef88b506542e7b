#pragma once

#include <atomic>
#include <cstddef>

/** Counts heap allocations made by the current thread while a scope is open, and the most bytes
    they held at once beyond what the thread held when the scope opened (freeing memory allocated
    before it counts against that). The test binary
    replaces the global allocation functions of C++ and the malloc family of the C library (under
    a sanitizer, it hooks the sanitizer's allocator instead), so every allocation, from this code,
    JUCE or a library below it, passes through the counter. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    std::size_t count() const noexcept;

    /** The peak of live bytes; an allocator's own holding back of freed memory (a sanitizer's
        quarantine) is not in it, unlike in the process's resident size. */
    long long peakBytes() const noexcept;

    static void recordAllocation (std::size_t bytes) noexcept;
    static void recordRelease (std::size_t bytes) noexcept;

private:
    std::size_t startCount;
    long long startBytes;
};
