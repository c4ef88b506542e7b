#pragma once

#include <array>
#include <cstdint>

/** Two-head delay-line pitch shifter: two Hann-windowed read heads half a window apart move
    through a short ring at the transposition ratio. */
struct PitchShifter
{
    std::array<float, 8192> ring {};
    int32_t writePos = 0;
    std::array<float, 2> readPos { 0.0f, 512.0f };
    std::array<float, 2> age { 0.0f, 512.0f };
    int32_t windowLength = 1024;

    void prepare (double sampleRate);
    void reset();
    float processSample (float input, float ratio);
};
