#pragma once

#include <cstdint>
#include <cstring>

/** The spectrum's display law: a bin's magnitude over 1024, in dB (20 log10), floored at -80 dB,
    as the level (dB + 80) / 80 held to 0..1.

    The logarithm is evaluated inline, from the float's exponent and an odd series in its
    mantissa, within a few units in the last place of log10; a level is thus the one the library
    logarithm gives, up to float rounding. Written without calls or branches, the loop over a
    frame's 512 bins vectorises, where 512 library calls made the frame the costliest sample step
    of a block. */
namespace SpectrumLevels
{
/** log10 of the positive, finite, normal float whose bit pattern is given. */
inline float log10OfBits (std::uint32_t bits) noexcept
{
    // x = m * 2^e with m in [sqrt(1/2), sqrt(2)), so that the series below converges fast. Adding
    // the distance from sqrt(1/2) to 1 first carries into the exponent exactly when m would reach
    // sqrt(2): integer steps alone, which keep the loop below free of branches.
    constexpr std::uint32_t sqrtHalfBits = 0x3f3504f3u;
    const auto shifted = bits + (0x3f800000u - sqrtHalfBits);
    const auto e = (float) ((int) (shifted >> 23) - 127);
    const auto mantissaBits = (shifted & 0x007fffffu) + sqrtHalfBits;
    float m;
    std::memcpy (&m, &mantissaBits, sizeof m);

    // ln m = 2 atanh (s) with s = (m - 1) / (m + 1), |s| < 0.172; the next term is below 1e-9.
    const auto s = (m - 1.0f) / (m + 1.0f);
    const auto s2 = s * s;
    const auto lnM = 2.0f * s * (1.0f + s2 * (1.0f / 3.0f + s2 * (1.0f / 5.0f + s2 * (1.0f / 7.0f + s2 * (1.0f / 9.0f)))));
    return e * 0.301029996f + lnM * 0.434294482f;
}

/** levels[k] for the transform magnitudes[k], k < count. */
inline void fromMagnitudes (const float* __restrict magnitudes, float* __restrict levels, int count) noexcept
{
    // Two passes, each of which the compiler vectorises; as one loop it does not. Below 1e-30
    // (zero and NaN included) the floor holds anyway, above 1e30 the ceiling.
    for (int k = 0; k < count; ++k)
    {
        auto magnitude = magnitudes[k] * 0.0009765625f;
        magnitude = magnitude > 1.0e-30f ? magnitude : 1.0e-30f;
        levels[k] = magnitude < 1.0e30f ? magnitude : 1.0e30f;
    }

    for (int k = 0; k < count; ++k)
    {
        std::uint32_t bits;
        std::memcpy (&bits, levels + k, sizeof bits);
        // (20 log10 (m) + 80) / 80, folded into one multiply and add.
        auto level = log10OfBits (bits) * 0.25f + 1.0f;
        level = level > 0.0f ? level : 0.0f;
        levels[k] = level < 1.0f ? level : 1.0f;
    }
}
} // namespace SpectrumLevels
