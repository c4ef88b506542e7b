#pragma once

#include <algorithm>
#include <cmath>

/** The raised-cosine weight shared by the pitch-shifter heads, the grains and the spectrum frame.

    The per-sample paths look the weight up in tables that are filled with this very function, so
    a lookup yields the same float that evaluating the cosine on the spot would; only the cost moves
    out of the sample loop. */
namespace HannWindow
{
inline float weight (float position, int period) noexcept
{
    return (1.0f - std::cos (position * 6.2831855f / (float) period)) * 0.5f;
}

/** Samples in `seconds` at sampleRate, truncated, clamped to 256..maximum. The clamp comes before
    the truncation, which gives the same lengths and keeps absurd rates in integer range. */
inline int lengthFor (double sampleRate, double seconds, int maximum) noexcept
{
    return (int) std::clamp (sampleRate * seconds, 256.0, (double) maximum);
}

/** table[i] = weight (i, period) for i = 0..count-1. */
inline void fill (float* table, int count, int period) noexcept
{
    for (int i = 0; i < count; ++i)
        table[i] = weight ((float) i, period);
}
} // namespace HannWindow
