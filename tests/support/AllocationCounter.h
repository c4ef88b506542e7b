#pragma once

#include <atomic>
#include <cstddef>

/** Counts heap allocations made by the current thread while a scope is open. The test binary
    replaces the global allocation functions of C++ and the malloc family of the C library (under
    a sanitizer, it hooks the sanitizer's allocator instead), so every allocation, from this code,
    JUCE or a library below it, passes through the counter. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    std::size_t count() const noexcept;

    static void recordAllocation() noexcept;

private:
    std::size_t startCount;
};
