#include "AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <new>

namespace
{
// Kept where the optimiser must assume someone reads it, so no allocation below is elided.
void* volatile escaped = nullptr;

void* keep (void* p)
{
    escaped = p;
    return escaped;
}

struct AllocationCase
{
    const char* name;
    void (*allocateAndRelease)();
};

const AllocationCase allocationCases[] = {
    { "malloc", [] { std::free (keep (std::malloc (24))); } },
    { "calloc", [] { std::free (keep (std::calloc (3, 8))); } },
    { "realloc", [] { std::free (keep (std::realloc (nullptr, 40))); } },
    { "posix_memalign", [] { void* p = nullptr; if (posix_memalign (&p, 64, 100) == 0) std::free (keep (p)); } },
    { "aligned_alloc", [] { std::free (keep (aligned_alloc (64, 128))); } },
    { "operator new", [] { delete static_cast<int*> (keep (new int (1))); } },
    { "operator new[]", [] { delete[] static_cast<float*> (keep (new float[16])); } },
    { "aligned operator new", [] { operator delete (keep (operator new (64, std::align_val_t (128))), std::align_val_t (128)); } },
    { "juce::HeapBlock", [] { juce::HeapBlock<float> block (32); keep (block.get()); } },
};
} // namespace

// The real-time tests expect zero allocations; a counter that missed some, as one could in a build
// whose allocator is not the C library's (a sanitizer's), would let them pass with nothing checked.
TEST (AllocationCounter, SeesEveryKindOfAllocationOnItsThread)
{
    for (const auto& c : allocationCases)
    {
        SCOPED_TRACE (c.name);
        AllocationCounter counter;
        c.allocateAndRelease();
        EXPECT_EQ (counter.count(), 1u);
    }
}

// The loader's memory bounds rest on the peak: it must see a block held, whichever way it was
// allocated, and forget a block once it is freed, as a sanitizer's allocator holding freed memory
// back does not in the process's resident size.
TEST (AllocationCounter, PeakBytesFollowWhatIsHeldAtOnce)
{
    constexpr std::size_t block = 4 << 20;

    for (const auto& c : allocationCases)
    {
        SCOPED_TRACE (c.name);
        AllocationCounter counter;
        c.allocateAndRelease();
        EXPECT_GT (counter.peakBytes(), 0);
        EXPECT_LT (counter.peakBytes(), 4096);
    }

    AllocationCounter oneAfterAnother;
    for (int i = 0; i < 4; ++i)
        std::free (keep (std::malloc (block)));
    EXPECT_GE (oneAfterAnother.peakBytes(), (long long) block);
    EXPECT_LT (oneAfterAnother.peakBytes(), (long long) (2 * block));

    AllocationCounter allAtOnce;
    void* held[4];
    for (auto*& p : held)
        p = keep (std::realloc (keep (std::malloc (16)), block));
    for (auto* p : held)
        std::free (p);
    EXPECT_GE (allAtOnce.peakBytes(), (long long) (4 * block));
    EXPECT_LT (allAtOnce.peakBytes(), (long long) (5 * block));
}
