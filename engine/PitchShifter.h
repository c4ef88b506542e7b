#pragma once

#include <array>
#include <cstddef>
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

    // Inline: the chain calls it twice per sample.
    float processSample (float input, float ratio) noexcept
    {
        ring[(std::size_t) (writePos & ringMask)] = input;

        float output = 0.0f;

        for (std::size_t h = 0; h < 2; ++h)
        {
            const auto i = (int32_t) readPos[h];
            const auto frac = readPos[h] - (float) i;
            const auto a = ring[(std::size_t) (i & ringMask)];
            const auto b = ring[(std::size_t) ((i + 1) & ringMask)];
            const auto s = a + (b - a) * frac;

            // A head's age stays below windowLength (the restart below sees to it), so it indexes the table.
            output += window[(std::size_t) age[h]] * s;

            age[h] += 1.0f;
            readPos[h] += ratio;
            if (readPos[h] >= (float) ringSize)
                readPos[h] -= (float) ringSize;
            if (readPos[h] < 0.0f)
                readPos[h] += (float) ringSize;

            if ((int32_t) age[h] >= windowLength)
            {
                age[h] = 0.0f;
                readPos[h] = (float) ((writePos - windowLength) & ringMask);
            }
        }

        writePos = (writePos + 1) & ringMask;
        return output;
    }
};
