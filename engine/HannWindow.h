#pragma once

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

/** table[i] = weight (i, period) for i = 0..count-1. */
inline void fill (float* table, int count, int period) noexcept
{
    for (int i = 0; i < count; ++i)
        table[i] = weight ((float) i, period);
}
} // namespace HannWindow
