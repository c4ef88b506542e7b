/*
 * Tests the granular delay both on its own and inside the processor: grain length and Hann window
 * per sample rate, where each grain starts reading, and how the delay uses the random generator.
 * It also covers what happens when every slot is busy, exact delay with plain settings, bounded
 * feedback, and no allocation while processing. Tests read members such as grains, ring, writePos
 * and spawnCountdown directly. A twin generator with the same seed predicts every random draw.
 */
#include "AllocationCounter.h"
#include "DspTestSignals.h"
#include "GrainDelay.h"
#include "TorvaneProcessor.h"
#include "TorvaneProcessorTestAccess.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// 2^19 samples, so masking with ringSize - 1, as the feedback test does, gives the same index as
// wrapRing.
constexpr int ringSize = 524288;

// The double modulo keeps negative positions in range: wrapRing(-5) = 524283.
int wrapRing (int position) { return ((position % ringSize) + ringSize) % ringSize; }

/** Where a grain started after writing index writePos must begin reading, given the draw u. */
float expectedStart (int writePos, int grainLength, float delaySamples, float spraySamples, float u)
{
    // A draw u from 0 to 1 maps to an offset between -spray and +spray, truncated toward zero; u =
    // 0.5 gives 0. With writePos 0, grain 2880, delay 100.7 and that offset, the start is
    // wrapRing(-2980) = 521308.
    const auto offset = (int) ((2.0f * u - 1.0f) * spraySamples);
    return (float) wrapRing (writePos - grainLength - (int) delaySamples + offset);
}
} // namespace

struct GrainLengthCase
{
    double sampleRate;
    int grainLength;
};

TEST (GrainDelay, PrepareSetsGrainLengthAndItsHannWeights)
{
    // The rows match 60 ms of samples (48000 * 0.06 = 2880) held between 256 and 8192: 4000 Hz
    // would give 240 and 192000 Hz would give 11520. One object is prepared repeatedly, so each
    // prepare must replace both the length and the window.
    const GrainLengthCase cases[] {
        { 4000.0, 256 }, { 8000.0, 480 }, { 44100.0, 2646 }, { 48000.0, 2880 }, { 96000.0, 5760 }, { 192000.0, 8192 },
    };

    auto delay = std::make_unique<GrainDelay>();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        delay->prepare (c.sampleRate);
        ASSERT_EQ (delay->grainLength, c.grainLength);
        expectHannTable (delay->window.data(), c.grainLength);
    }
}

class GrainDelayFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        delay->prepare (48000.0);

        // Run it with feedback and spray first, so reset has grains, ring and countdown to clear.
        juce::Random scratch (3);
        for (const auto v : seededNoise (9000, 5))
            delay->processSample (v, 700.0f, 0.5f, 1.5f, 400.0f, scratch);
        delay->reset();
    }

    std::unique_ptr<GrainDelay> delay = std::make_unique<GrainDelay>();
};

TEST_F (GrainDelayFixture, FirstCallAfterResetStartsAGrainInSlotZero)
{
    juce::Random random (42), twin (42);
    const auto u = twin.nextFloat();

    // The output is exactly 0 even though the input is 0.5: the only grain has just started, and
    // nothing older is playing.
    EXPECT_EQ (delay->processSample (0.5f, 100.7f, 0.0f, 1.0f, 300.0f, random), 0.0f);

    EXPECT_TRUE (delay->grains[0].active);
    EXPECT_EQ (delay->grains[0].age, 0.0f);
    EXPECT_EQ (delay->grains[0].readPos, expectedStart (0, 2880, 100.7f, 300.0f, u));
    for (size_t slot = 1; slot < 4; ++slot)
        EXPECT_FALSE (delay->grains[slot].active);
    // 1440 is half of 2880, so a new grain starts every half grain length.
    EXPECT_EQ (delay->spawnCountdown, 1440);
    EXPECT_EQ (delay->ring[0], 0.5f);
}

TEST_F (GrainDelayFixture, EveryStartedGrainDrawsOnceAndStartsWhereTheDrawSays)
{
    for (const float spray : { 0.0f, 2400.0f })
    {
        SCOPED_TRACE (spray);
        delay->reset();
        juce::Random random (1234), twin (1234);
        int starts = 0;

        for (int n = 0; n < 20000; ++n)
        {
            delay->processSample (0.0f, 4800.5f, 0.3f, 1.2f, spray, random);

            for (const auto& grain : delay->grains)
            {
                if (grain.active && grain.age == 0.0f)
                {
                    ++starts;
                    ASSERT_EQ (grain.readPos, expectedStart (n, 2880, 4800.5f, spray, twin.nextFloat())) << "sample " << n;
                }
            }
        }

        // One grain starts at sample 0 and one every 1440 samples after it, up to sample 18720: 1
        // + 13 = 14 starts. If any start drew more or less than once, the two generators would
        // then differ.
        EXPECT_EQ (starts, 1 + 19999 / 1440);
        EXPECT_EQ (random.nextInt(), twin.nextInt()) << "the generator moved by other than one draw per grain";
    }
}

TEST_F (GrainDelayFixture, NoGrainAndNoDrawWhileEverySlotIsBusy)
{
    for (auto& grain : delay->grains)
        grain = { true, 100.0f, 5.0f };
    delay->spawnCountdown = 1;

    juce::Random random (9), twin (9);
    delay->processSample (0.0f, 10.0f, 0.0f, 1.0f, 50.0f, random);

    EXPECT_EQ (random.nextInt(), twin.nextInt());
    EXPECT_EQ (delay->spawnCountdown, 1440);
    for (const auto& grain : delay->grains)
        EXPECT_EQ (grain.age, 6.0f);
}

struct GrainIdentityCase
{
    double sampleRate;
    float delaySamples;
};

TEST_F (GrainDelayFixture, PlainSettingsDelayByGrainPlusDelayPlusOne)
{
    const GrainIdentityCase cases[] { { 48000.0, 12000.7f }, { 44100.0, 1.0f }, { 8000.0, 523000.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        delay->prepare (c.sampleRate);

        const auto grain = delay->grainLength;
        // With no feedback and no spray, the output is the input delayed by the grain length plus
        // the whole delay samples plus one: at 48000 Hz, 2880 + 12000 + 1 = 14881. Checks begin at
        // grain / 2 + 1, and until total the output must be silent.
        const auto total = grain + (int) c.delaySamples + 1;
        // The length is capped at ringSize - 1: at 8000 Hz, a delay of 523000 gives a total of
        // 523481, and adding 3 * 480 would pass the ring size.
        const auto x = seededNoise (std::min (total + 3 * grain, ringSize - 1), 17);
        juce::Random random (1);

        for (int n = 0; n < (int) x.size(); ++n)
        {
            const auto y = delay->processSample (x[(size_t) n], c.delaySamples, 0.0f, 1.0f, 0.0f, random);
            if (n >= grain / 2 + 1)
            {
                ASSERT_NEAR (y, n >= total ? x[(size_t) (n - total)] : 0.0f, 2.0e-6f) << "sample " << n;
            }
        }
    }
}

TEST_F (GrainDelayFixture, HighestFeedbackBuildsUpButStaysBounded)
{
    // A constant input is the worst case: every pass adds in phase, up to 1 / (1 - 0.95) = 20.
    juce::Random random (77);
    float last = 0.0f, peak = 0.0f;

    for (int n = 0; n < 48000 * 20; ++n)
    {
        last = delay->processSample (1.0f, 480.0f, 0.95f, 1.5f, 2400.0f, random);
        peak = std::max (peak, std::abs (last));
        // The sample just written to the ring is the input plus 0.95 times the output that was
        // just returned.
        ASSERT_EQ (delay->ring[(size_t) ((delay->writePos - 1) & (ringSize - 1))], last * 0.95f + 1.0f);
    }

    // After 20 s at 48000 Hz the output must be near the limit, above 19.5, and must never exceed
    // it by more than 0.01.
    EXPECT_LE (peak, 20.01f);
    EXPECT_GT (last, 19.5f);
}

TEST_F (GrainDelayFixture, ProcessSampleAllocatesNothing)
{
    juce::Random random (5);
    AllocationCounter counter;
    float sum = 0.0f;
    for (int n = 0; n < 10000; ++n)
        sum += delay->processSample ((float) (n % 50) * 0.01f, 300.0f, 0.5f, 0.8f, 200.0f, random);

    // Summing the outputs keeps them in use and shows they stay finite.
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_TRUE (std::isfinite (sum));
}

TEST (GrainDelayInProcessor, LeftGrainDrawsStrictlyBeforeRight)
{
    using Access = TorvaneProcessorTestAccess;

    auto processor = std::make_unique<TorvaneProcessor>();
    processor->setParameterValue (ParamSlot::gmix, 1.0f);
    processor->setParameterValue (ParamSlot::gspray, 1.0f);
    // Full grain mix and spray; the two-channel, one-sample buffer below makes processBlock run a
    // single sample.
    processor->prepareToPlay (48000.0, 1);

    Access::random (*processor).setSeed (2024);
    juce::Random twin (2024);

    juce::AudioBuffer<float> buffer (2, 1);
    buffer.clear();
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    const auto& left = Access::grainDelayL (*processor).grains[0];
    const auto& right = Access::grainDelayR (*processor).grains[0];
    ASSERT_TRUE (left.active && right.active);

    // Default grain time 250 ms is 12000 samples; spray 1 is 0.05 s, 2400 samples.
    // Other users of the generator may draw first, so find the left grain's draw and expect the
    // right one's to be the very next.
    for (int draw = 0; draw < 64; ++draw)
    {
        if (left.readPos == expectedStart (0, 2880, 12000.0f, 2400.0f, twin.nextFloat()))
        {
            // The right grain must use the draw right after the left one's, so nothing draws
            // between the two channels.
            EXPECT_EQ (right.readPos, expectedStart (0, 2880, 12000.0f, 2400.0f, twin.nextFloat()));
            return;
        }
    }

    FAIL() << "the left grain's start matches none of the first draws";
}
