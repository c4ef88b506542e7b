#pragma once

#include <array>
#include <cstdint>

/** Two-head delay-line pitch shifter: two Hann-windowed read heads half a window apart move
    through a short ring at the transposition ratio. Each head jumps back one window behind the
    newest sample whenever its window ends, where its weight is zero, so the jumps are silent. */
struct PitchShifter
{
    static constexpr int32_t ringSize = 8192;
    static constexpr int32_t ringMask = ringSize - 1;
    static constexpr int32_t maxWindowLength = 4096;

    std::array<float, ringSize> ring {};
    int32_t writePos = 0;
    std::array<float, 2> readPos { 0.0f, 512.0f };
    std::array<float, 2> age { 0.0f, 512.0f };
    int32_t windowLength = 1024;

    /** Hann weight for every head age 0..windowLength-1; rebuilt whenever windowLength changes. */
    std::array<float, maxWindowLength> window {};

    PitchShifter() noexcept;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;
    float processSample (float input, float ratio) noexcept;
};
