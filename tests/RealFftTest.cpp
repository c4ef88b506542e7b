#include "RealFft.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
/** Magnitudes of a direct DFT in double precision: the exact spectrum, up to double rounding. */
std::vector<double> directMagnitudes (const std::vector<float>& frame)
{
    const auto n = frame.size();
    std::vector<double> magnitudes (n);
    for (size_t k = 0; k < n; ++k)
    {
        double re = 0.0, im = 0.0;
        for (size_t j = 0; j < n; ++j)
        {
            const auto angle = -2.0 * juce::MathConstants<double>::pi * (double) ((k * j) % n) / (double) n;
            re += frame[j] * std::cos (angle);
            im += frame[j] * std::sin (angle);
        }
        magnitudes[k] = std::hypot (re, im);
    }
    return magnitudes;
}

struct FrameCase
{
    const char* what;
    int order;
    std::function<float (int)> sample;
};
} // namespace

TEST (RealFft, MagnitudesAreThoseOfTheDirectTransform)
{
    juce::Random random (3);
    const auto noise = [&random] (int) { return random.nextFloat() * 2.0f - 1.0f; };

    const FrameCase cases[] {
        { "impulse at 0", 10, [] (int j) { return j == 0 ? 1.0f : 0.0f; } },
        { "impulse at 5 in 8 points", 3, [] (int j) { return j == 5 ? 1.0f : 0.0f; } },
        { "constant", 10, [] (int) { return 1.0f; } },
        { "Nyquist", 10, [] (int j) { return j % 2 == 0 ? 1.0f : -1.0f; } },
        { "sine between bins", 10, [] (int j) { return 0.5f * std::sin ((float) j * 0.3f); } },
        { "noise, 4 points", 2, noise },
        { "noise, 32 points", 5, noise },
        { "noise, 1024 points", 10, noise },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto n = 1 << c.order;
        std::vector<float> frame ((size_t) n);
        double sumOfMagnitudes = 0.0;
        for (int j = 0; j < n; ++j)
        {
            frame[(size_t) j] = c.sample (j);
            sumOfMagnitudes += std::abs (frame[(size_t) j]);
        }

        std::vector<float> data (2 * (size_t) n, 123.0f);
        std::copy (frame.begin(), frame.end(), data.begin());
        RealFft (c.order).performFrequencyOnlyForwardTransform (data.data());

        // Single-precision rounding through order passes of butterflies, relative to the frame's size.
        const auto tolerance = 1.0e-6 * (c.order + 1) * sumOfMagnitudes;
        const auto expected = directMagnitudes (frame);
        for (int k = 0; k < n; ++k)
            ASSERT_NEAR (data[(size_t) k], expected[(size_t) k], tolerance) << "bin " << k;
        for (int k = n; k < 2 * n; ++k)
            ASSERT_EQ (data[(size_t) k], 0.0f) << "bin " << k;
    }
}
