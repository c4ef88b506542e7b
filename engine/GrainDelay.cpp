/*
 * Holds the parts of the grain delay that run rarely: building the Hann table for the current
 * grain length and starting a grain.
 */
#include "GrainDelay.h"

#include "HannWindow.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

GrainDelay::GrainDelay() noexcept
{
    HannWindow::fill (window.data(), grainLength, grainLength);
}

void GrainDelay::prepare (double sampleRate) noexcept
{
    // A grain lasts 0.06 s, clamped to 256..8192 samples; at 48 kHz that is 2880.
    grainLength = HannWindow::lengthFor (sampleRate, 0.06, maxGrainLength);
    HannWindow::fill (window.data(), grainLength, grainLength);
    reset();
}

void GrainDelay::reset() noexcept
{
    ring.fill (0.0f);
    grains = {};
    writePos = 0;
    spawnCountdown = 0;
}

void GrainDelay::spawnGrain (float delaySamples, float spraySamples, juce::Random& random) noexcept
{
    // With all four slots busy no grain starts, yet the countdown below still restarts.
    const auto freeSlot = std::find_if (grains.begin(), grains.end(), [] (const GrainSlot& g) { return ! g.active; });

    if (freeSlot != grains.end())
    {
        freeSlot->active = true;
        freeSlot->age = 0.0f;

        const auto u = random.nextFloat();
        const auto offset = (int32_t) ((2.0f * u - 1.0f) * spraySamples);
        // The read head starts one grain length plus the delay behind the write head, moved by up
        // to ±spraySamples.
        auto start = (writePos - grainLength - (int32_t) delaySamples + offset) % ringSize;
        if (start < 0)
            start += ringSize;
        freeSlot->readPos = (float) start;
    }

    spawnCountdown = std::max (1, grainLength / 2);
}
