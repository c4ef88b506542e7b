/*
 * Tests PitchShifter's window setup in prepare, and checks that a ratio of 1 acts as a plain delay
 * after reset. Ratios 2 and 0.5 must move a 440 Hz sine to 880 and 220 Hz, and processSample must
 * not allocate. The frequency check finds the strongest line of the output with a local Goertzel
 * power estimate.
 */
#include "AllocationCounter.h"
#include "DspTestSignals.h"
#include "PitchShifter.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
/** Power of x at one frequency (Goertzel over a Hann-weighted stretch). */
double powerAt (const std::vector<float>& x, double frequency, double sampleRate)
{
    // Goertzel recurrence: each weighted sample drives s0 = w*x + 2cos(2*pi*f/fs)*s1 - s2, and the
    // two final states give the power at f.
    const auto n = x.size();
    const auto coefficient = 2.0 * std::cos (juce::MathConstants<double>::twoPi * frequency / sampleRate);
    double s1 = 0.0, s2 = 0.0;

    for (size_t i = 0; i < n; ++i)
    {
        // The Hann weight falls to zero at both ends, so the cut edges of the stretch add little
        // leakage; the n - 1 divisor needs at least two samples.
        const auto w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (double) i / (double) (n - 1));
        const auto s0 = w * x[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }

    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}
} // namespace

struct PitchShifterLengthCase
{
    double sampleRate;
    int windowLength;
};

TEST (PitchShifter, PrepareSetsWindowLengthAndItsHannWeights)
{
    // The window is 40 ms of samples, held within 256 and 4096. For example, 48000 Hz gives 1920,
    // 4000 Hz gives 160 raised to 256, and 192000 Hz gives 7680 cut to 4096. One shifter is
    // re-prepared for every rate, so each prepare must rebuild the Hann table.
    const PitchShifterLengthCase cases[] {
        { 4000.0, 256 }, { 8000.0, 320 }, { 44100.0, 1764 }, { 48000.0, 1920 }, { 96000.0, 3840 }, { 192000.0, 4096 },
    };

    auto shifter = std::make_unique<PitchShifter>();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        shifter->prepare (c.sampleRate);
        ASSERT_EQ (shifter->windowLength, c.windowLength);
        expectHannTable (shifter->window.data(), c.windowLength);
    }
}

TEST (PitchShifter, UnitRatioDelaysByOneWindowPlusOneAfterReset)
{
    // 0 stands for a freshly constructed shifter (window 1024), used without prepare.
    for (const double sampleRate : { 0.0, 8000.0, 44100.0, 48000.0 })
    {
        SCOPED_TRACE (sampleRate);
        auto shifter = std::make_unique<PitchShifter>();

        if (sampleRate > 0.0)
        {
            shifter->prepare (sampleRate);

            // Leave the heads and the ring somewhere else first, so reset has to undo it.
            for (const auto v : seededNoise (5000, 7))
                shifter->processSample (v, 1.7f);
            shifter->reset();
        }

        const auto window = shifter->windowLength;
        // At 48000 Hz the window is 1920, so output n must equal input n - 1921. Outputs from 1920
        // to 1920 must still be zero, and outputs before the window are not checked.
        const auto delay = window + 1;
        const auto x = seededNoise (3 * window + 500, 11);

        for (int n = 0; n < (int) x.size(); ++n)
        {
            const auto y = shifter->processSample (x[(size_t) n], 1.0f);
            if (n >= window)
            {
                ASSERT_NEAR (y, n >= delay ? x[(size_t) (n - delay)] : 0.0f, 2.0e-6f) << "sample " << n;
            }
        }
    }
}

TEST (PitchShifter, TransposesA440HzSineByTheRatio)
{
    constexpr double rate = 48000.0;

    for (const auto& [ratio, expected] : { std::pair { 2.0f, 880.0 }, std::pair { 0.5f, 220.0 } })
    {
        SCOPED_TRACE (ratio);
        auto shifter = std::make_unique<PitchShifter>();
        shifter->prepare (rate);

        std::vector<float> out;
        // One second of input; only the last 16384 samples are analysed, which leaves out the
        // start-up.
        for (int n = 0; n < 48000; ++n)
        {
            const auto x = (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * n / rate);
            const auto y = shifter->processSample (x, ratio);
            if (n >= 48000 - 16384)
                out.push_back (y);

            // Every read head must stay in [0, 8192) at every sample, for upward and downward
            // ratios alike.
            for (const auto p : shifter->readPos)
                ASSERT_TRUE (p >= 0.0f && p < 8192.0f) << p;
        }

        double peakFrequency = 0.0, peakPower = 0.0;
        for (double f = 100.0; f <= 2000.0; f += 5.0)
        {
            const auto power = powerAt (out, f, rate);
            if (power > peakPower)
            {
                peakPower = power;
                peakFrequency = f;
            }
        }

        // The heads restart every half window between them, which puts the output on lines
        // 440 + k * 50 Hz at this rate; the strongest must be one of the two around the target.
        EXPECT_NEAR (peakFrequency, expected, 25.0);
        // A factor of 100 in power is 20 dB, so little of the untransposed 440 Hz may remain.
        EXPECT_GT (peakPower, 100.0 * powerAt (out, 440.0, rate));
    }
}

TEST (PitchShifter, ProcessSampleAllocatesNothing)
{
    auto shifter = std::make_unique<PitchShifter>();
    shifter->prepare (44100.0);

    AllocationCounter counter;
    float sum = 0.0f;
    // A ramp from 0 to 0.49 that repeats every 50 samples, at ratio 1.3; the finite sum also keeps
    // the output in use.
    for (int n = 0; n < 10000; ++n)
        sum += shifter->processSample ((float) (n % 50) * 0.01f, 1.3f);

    EXPECT_EQ (counter.count(), 0u);
    EXPECT_TRUE (std::isfinite (sum));
}
