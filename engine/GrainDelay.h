#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace juce { class Random; }

/** Granular delay with feedback: up to four Hann-windowed grains read a long delay line. A grain
    starts every half grain length, so two overlap with complementary weights; the returned
    signal is the grains alone. */
struct GrainDelay
{
    struct GrainSlot
    {
        bool active = false;
        float readPos = 0.0f;
        float age = 0.0f;
    };

    static constexpr int32_t ringSize = 524288;
    static constexpr int32_t ringMask = ringSize - 1;
    static constexpr int32_t maxGrainLength = 8192;

    std::array<float, ringSize> ring {};
    std::array<GrainSlot, 4> grains {};
    int32_t writePos = 0;
    int32_t spawnCountdown = 0;
    int32_t grainLength = 2048;

    /** Hann weight for every grain age 0..grainLength-1; rebuilt whenever grainLength changes. */
    std::array<float, maxGrainLength> window {};

    GrainDelay() noexcept;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** Draws one number from random for every grain it starts, whatever the spray, so the
        generator's other users see the same sequence at any spray setting. Inline, as the chain
        calls it twice per sample; only the start of a grain is not. */
    float processSample (float input, float delaySamples, float feedback, float pitchRatio,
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
            const auto a = ring[(std::size_t) (i & ringMask)];
            const auto b = ring[(std::size_t) ((i + 1) & ringMask)];
            const auto s = a + (b - a) * frac;

            // An active grain's age stays below grainLength, so it indexes the table.
            sum += window[(std::size_t) grain.age] * s;

            grain.readPos += pitchRatio;
            grain.age += 1.0f;
            if (grain.age >= (float) grainLength)
                grain.active = false;
        }

        // The ring feeds itself; one non-finite value in it would come round for ever.
        const auto written = sum * feedback + input;
        ring[(std::size_t) (writePos & ringMask)] = std::isfinite (written) ? written : 0.0f;

        if (--spawnCountdown <= 0)
            spawnGrain (delaySamples, spraySamples, random);

        writePos = (writePos + 1) & ringMask;
        return sum;
    }

private:
    void spawnGrain (float delaySamples, float spraySamples, juce::Random& random) noexcept;
};
