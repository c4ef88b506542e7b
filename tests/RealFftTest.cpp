#include "RealFft.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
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

namespace
{
struct PiecesCase
{
    int order;
    int piece;
};

std::vector<float> noiseFrame (juce::Random& random, int size)
{
    std::vector<float> frame ((size_t) size);
    for (auto& sample : frame)
        sample = random.nextFloat() * 2.0f - 1.0f;
    return frame;
}

/** Feeds the frame through advanceFrame a piece at a time, as the processor does block by block. */
std::vector<float> magnitudesTakenInPieces (RealFft& fft, const std::vector<float>& frame, int piece)
{
    const auto n = (int) frame.size();
    for (int written = piece; written < n; written += piece)
        fft.advanceFrame (frame.data(), written);

    // One past the lower bins, to catch a write beyond them.
    std::vector<float> magnitudes ((size_t) (n / 2 + 2), 123.0f);
    fft.finishFrame (frame.data(), magnitudes.data());
    return magnitudes;
}

void expectBitsOfTheWholeTransform (const std::vector<float>& frame, const std::vector<float>& magnitudes)
{
    const auto n = (int) frame.size();
    std::vector<float> whole (2 * (size_t) n);
    std::copy (frame.begin(), frame.end(), whole.begin());
    RealFft ((int) std::log2 (n)).performFrequencyOnlyForwardTransform (whole.data());

    for (int k = 0; k <= n / 2; ++k)
        ASSERT_EQ (std::memcmp (&magnitudes[(size_t) k], &whole[(size_t) k], sizeof (float)), 0)
            << "bin " << k << ": " << magnitudes[(size_t) k] << " against " << whole[(size_t) k];
    EXPECT_EQ (magnitudes[(size_t) n / 2 + 1], 123.0f);
}
} // namespace

TEST (RealFft, FrameTakenInPiecesGivesTheBitsOfTheWholeTransform)
{
    // Pieces of one sample complete each group on its own; longer ones complete several at once,
    // or none until the frame's end. Three frames run through one transform, so that state left
    // from a frame shows in the next.
    const PiecesCase cases[] { { 3, 1 }, { 5, 3 }, { 10, 1 }, { 10, 7 }, { 10, 64 }, { 10, 1024 } };

    juce::Random random (17);
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("order " + std::to_string (c.order) + ", pieces of " + std::to_string (c.piece));
        RealFft fft (c.order);
        for (int frameIndex = 0; frameIndex < 3; ++frameIndex)
        {
            const auto frame = noiseFrame (random, 1 << c.order);
            expectBitsOfTheWholeTransform (frame, magnitudesTakenInPieces (fft, frame, c.piece));
        }
    }
}

TEST (RealFft, RestartDropsTheFrameUnderWay)
{
    juce::Random random (5);
    RealFft fft (10);
    const auto dropped = noiseFrame (random, 1024);
    fft.advanceFrame (dropped.data(), 1000);
    fft.restartFrame();

    const auto frame = noiseFrame (random, 1024);
    expectBitsOfTheWholeTransform (frame, magnitudesTakenInPieces (fft, frame, 64));
}
