// Arbitrary bytes as a saved-state block: nothing may crash, every slot must stay a finite float,
// and whatever was accepted must save a block that restores, in a processor that had not taken it
// in, to the same bytes.
#include "FuzzSupport.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
TorvaneProcessor* processor = nullptr;
juce::MemoryBlock defaultState;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::initialiseJuce();
    processor = new TorvaneProcessor();
    processor->getStateInformation (defaultState);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    // Every input starts from the same state, so that a finding replays on its own.
    processor->setStateInformation (defaultState.getData(), (int) defaultState.getSize());
    processor->setStateInformation (data, (int) size);

    for (auto& slot : processor->paramValues)
        if (! std::isfinite (slot.load()))
            std::abort();

    // Restored from the default state, so that a saved block that the restore refuses shows.
    juce::MemoryBlock saved, savedAgain;
    processor->getStateInformation (saved);
    processor->setStateInformation (defaultState.getData(), (int) defaultState.getSize());
    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    processor->getStateInformation (savedAgain);

    if (saved != savedAgain)
        std::abort();

    return 0;
}
