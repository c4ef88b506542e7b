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

float GrainDelay::processSample (float input, float delaySamples, float feedback, float pitchRatio,
                                 float spraySamples, juce::Random& random) noexcept
{
    float sum = 0.0f;

    for (auto& grain : grains)
    {
        if (! grain.active)
            continue;

        // readPos only ever grows; masking its integer part is the wrap.
        const auto i = (int32_t) grain.readPos;
        const auto frac = grain.readPos - (float) i;
        const auto a = ring[(size_t) (i & ringMask)];
        const auto b = ring[(size_t) ((i + 1) & ringMask)];
        const auto s = a + (b - a) * frac;

        // An active grain's age stays below grainLength, so it indexes the table.
        sum += window[(size_t) grain.age] * s;

        grain.readPos += pitchRatio;
        grain.age += 1.0f;
        if (grain.age >= (float) grainLength)
            grain.active = false;
    }

    // The ring feeds itself; one non-finite value in it would come round for ever.
    const auto written = sum * feedback + input;
    ring[(size_t) (writePos & ringMask)] = std::isfinite (written) ? written : 0.0f;

    if (--spawnCountdown <= 0)
    {
        const auto freeSlot = std::find_if (grains.begin(), grains.end(), [] (const GrainSlot& g) { return ! g.active; });

        if (freeSlot != grains.end())
        {
            freeSlot->active = true;
            freeSlot->age = 0.0f;

            const auto u = random.nextFloat();
            const auto offset = (int32_t) ((2.0f * u - 1.0f) * spraySamples);
            auto start = (writePos - grainLength - (int32_t) delaySamples + offset) % ringSize;
            if (start < 0)
                start += ringSize;
            freeSlot->readPos = (float) start;
        }

        spawnCountdown = std::max (1, grainLength / 2);
    }

    writePos = (writePos + 1) & ringMask;
    return sum;
}
