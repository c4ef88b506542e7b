#pragma once

#include <array>
#include <cstdint>

namespace juce { class Random; }

/** Granular delay with feedback: up to four Hann-windowed grains read a long delay line. */
struct GrainDelay
{
    struct GrainSlot
    {
        bool active = false;
        float readPos = 0.0f;
        float age = 0.0f;
    };

    std::array<float, 524288> ring {};
    std::array<GrainSlot, 4> grains {};
    int32_t writePos = 0;
    int32_t spawnCountdown = 0;
    int32_t grainLength = 2048;

    void prepare (double sampleRate);
    void reset();
    float processSample (float input, float delaySamples, float feedback, float pitchRatio,
                         float spraySamples, juce::Random& random);
};
