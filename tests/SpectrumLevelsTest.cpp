#include "SpectrumLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
/** The display law with the library's logarithm. */
float libraryLevel (float transformMagnitude)
{
    const auto magnitude = transformMagnitude * 0.0009765625f;
    const auto dB = magnitude > 0.0f ? std::max (-80.0f, 20.0f * std::log10 (magnitude)) : -80.0f;
    return std::clamp ((dB + 80.0f) / 80.0f, 0.0f, 1.0f);
}

std::vector<float> levelsOf (const std::vector<float>& magnitudes)
{
    std::vector<float> levels (magnitudes.size());
    SpectrumLevels::fromMagnitudes (magnitudes.data(), levels.data(), (int) magnitudes.size());
    return levels;
}
} // namespace

TEST (SpectrumLevels, EqualTheLibraryLogarithmsLevelsUpToFloatRounding)
{
    // Every power of two and the steps between them from far below the floor to far above the
    // ceiling, so that every exponent and the whole mantissa range are crossed.
    std::vector<float> magnitudes;
    for (float m = 1.0e-6f; m < 1.0e7f; m *= 1.0001f)
        magnitudes.push_back (m);

    const auto levels = levelsOf (magnitudes);
    float worst = 0.0f;
    for (size_t i = 0; i < magnitudes.size(); ++i)
        worst = std::max (worst, std::abs (levels[i] - libraryLevel (magnitudes[i])));

    // A few units in the last place of a level near 1.
    EXPECT_LT (worst, 3.0e-7f);
}

TEST (SpectrumLevels, ValuesWithoutAMeaningfulLogarithmTakeTheFloorOrTheCeiling)
{
    struct Case
    {
        const char* what;
        float magnitude;
        float level;
    };
    const Case cases[] {
        { "zero", 0.0f, 0.0f },
        { "negative zero", -0.0f, 0.0f },
        { "negative", -5.0f, 0.0f },
        { "NaN", std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { "smallest denormal", std::numeric_limits<float>::denorm_min(), 0.0f },
        { "exactly -80 dB", 0.1024f, 0.0f },
        { "exactly 0 dB", 1024.0f, 1.0f },
        { "largest float", std::numeric_limits<float>::max(), 1.0f },
        { "infinity", std::numeric_limits<float>::infinity(), 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_NEAR (levelsOf ({ c.magnitude })[0], c.level, 1.0e-6f);
    }
}
