#pragma once

#include <array>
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
        generator's other users see the same sequence at any spray setting. */
    float processSample (float input, float delaySamples, float feedback, float pitchRatio,
                         float spraySamples, juce::Random& random) noexcept;
};
