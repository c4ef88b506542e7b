/*
 * Checks each stage of the processor's per-block chain against its law, written out in float
 * arithmetic and compared with exact equality rather than a tolerance. expectStageLaw runs a short
 * dyadic input through a harness prepared by a setup lambda. It compares every output sample with
 * a Law evaluated on the values the harness reports after the block. The SampleMix fixture places
 * a sample buffer directly through the test-access hook. The last test rebuilds the whole chain
 * sample by sample from the same building blocks, so the stages' order is pinned too. Since the
 * laws mirror the arithmetic operation by operation, reordering a sum or product in the processor
 * can break them even when the audio is equivalent.
 */
#include "ProcessorHarness.h"
#include "TorvaneProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using Access = TorvaneProcessorTestAccess;

namespace
{
// Dyadic samples: the mid/side split and rebuild of the width stage is exact on them, so with
// every stage at its default the chain returns them bit for bit.
const std::vector<float> leftIn { 0.5f, -0.25f, 0.125f, 0.75f, -1.0f, 0.0625f, 0.375f, -0.625f };
// The right channel has the same eight samples as the left; input() sizes the buffer from leftIn
// and indexes both by it.
const std::vector<float> rightIn { 0.25f, 0.5f, -0.125f, -0.75f, 1.0f, 0.5f, 0.375f, 0.0f };

// A mono buffer keeps only leftIn.
juce::AudioBuffer<float> input (int channels)
{
    juce::AudioBuffer<float> buffer (channels, (int) leftIn.size());
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        buffer.setSample (0, i, leftIn[(size_t) i]);
        if (channels > 1)
            buffer.setSample (1, i, rightIn[(size_t) i]);
    }
    return buffer;
}

/** A stage law: the output sample for an input sample, given the block's values (read from the
    table after the block, where the refresh left each parameter's snapped value). */
using Law = std::function<float (const ProcessorHarness&, float)>;

/** Runs the dyadic input through a processor set up by `setup` and expects every output sample
    to be exactly `leftLaw` / `rightLaw` of its input sample. */
void expectStageLaw (int channels, const std::function<void (ProcessorHarness&)>& setup, const Law& leftLaw, const Law& rightLaw = {})
{
    ProcessorHarness harness;
    setup (harness);
    auto buffer = input (channels);
    harness.run (buffer);

    // A mono run never calls rightLaw, so callers may leave it empty only for one channel.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        EXPECT_EQ (buffer.getSample (0, i), leftLaw (harness, leftIn[(size_t) i])) << "left sample " << i;
        if (channels > 1)
        {
            EXPECT_EQ (buffer.getSample (1, i), rightLaw (harness, rightIn[(size_t) i])) << "right sample " << i;
        }
    }
}

// Decibels to a factor, 10^(dB/20): -6 dB gives about 0.501 and -40 dB gives 0.01.
float outputGain (const ProcessorHarness& h) { return std::pow (10.0f, h.slot (ParamSlot::gain) * 0.05f); }

// A constant-power law scaled by sqrt 2, so the centre p = 0 gives cos(pi/4) * 1.4142135, about 1,
// on both sides. p = -1 gives angle 0: left 1.4142135, right 0.
float panGainLeft (float p) { return std::cos ((p + 1.0f) * 3.1415927f * 0.25f) * 1.4142135f; }
float panGainRight (float p) { return std::sin ((p + 1.0f) * 3.1415927f * 0.25f) * 1.4142135f; }

float crushed (float x, float crush)
{
    // A grid of 2^(16 - 14.5 * crush) steps per unit: crush 0 keeps 65536 steps, 0.5 gives 2^8.75
    // and 1 gives 2^1.5, about 2.83. std::round takes halves away from zero.
    const auto q = std::pow (2.0f, 16.0f - crush * 14.5f);
    return std::round (q * x) / q;
}
} // namespace

TEST (BlockStages, DefaultsPassTheInputUnchanged)
{
    const Law identity = [] (const ProcessorHarness&, float x) { return x; };
    expectStageLaw (2, [] (ProcessorHarness&) {}, identity, identity);
    expectStageLaw (1, [] (ProcessorHarness&) {}, identity);
}

TEST (BlockStages, OutputGainIsTenToTheDecibelsOverTwenty)
{
    const Law law = [] (const ProcessorHarness& h, float x) { return x * outputGain (h); };
    for (const float dB : { -40.0f, -6.0f, 12.5f, 40.0f })
    {
        SCOPED_TRACE (dB);
        const auto setup = [dB] (ProcessorHarness& h) { h.set (ParamSlot::gain, dB); };
        expectStageLaw (2, setup, law, law);
        expectStageLaw (1, setup, law);
    }

    // The lowest gain scales by a hundredth.
    expectStageLaw (1, [] (ProcessorHarness& h) { h.set (ParamSlot::gain, -40.0f); },
                    [] (const ProcessorHarness&, float x) { return x * std::pow (10.0f, -2.0f); });
    // Checks that the float pow gives exactly 0.01, so the expectation just above really scales by
    // a hundredth.
    EXPECT_EQ (std::pow (10.0f, -2.0f), 0.01f);
}

TEST (BlockStages, StaticPanIsConstantPowerWithUnityAtTheCentre)
{
    const auto pan = [] (const ProcessorHarness& h) { return h.slot (ParamSlot::pan); };
    const Law left = [pan] (const ProcessorHarness& h, float x) { return x * panGainLeft (pan (h)); };
    const Law right = [pan] (const ProcessorHarness& h, float x) { return x * panGainRight (pan (h)); };

    for (const float p : { -1.0f, -0.5f, 0.25f, 1.0f })
    {
        SCOPED_TRACE (p);
        const auto setup = [p] (ProcessorHarness& h) { h.set (ParamSlot::pan, p); };
        expectStageLaw (2, setup, left, right);
        expectStageLaw (1, setup, left); // mono takes the left gain
    }

    // Hard left raises the left side by 1.4142135 and silences the right; hard right silences
    // the left (and so a mono output).
    EXPECT_EQ (panGainLeft (-1.0f), 1.4142135f);
    EXPECT_EQ (panGainRight (-1.0f), 0.0f);
    // cos(pi/2) in float is not exactly 0, so hard right leaves a tiny left gain rather than
    // silence.
    EXPECT_LT (std::abs (panGainLeft (1.0f)), 1.0e-7f);
    EXPECT_NEAR (panGainRight (1.0f), 1.4142135f, 1.0e-6f);
}

TEST (BlockStages, AutoPanMovesThePanWithItsLfoAndClamps)
{
    // From just below a full cycle the phase wraps; from just below a quarter the LFO peaks and
    // the pan clamps at 1.
    for (const float startPhase : { 0.9999f, 0.2499f })
    {
        // Each sample advances the phase by 7 / 44100, about 1.6e-4. From 0.9999 it crosses 1
        // within the block and wraps. From 0.2499 it passes a quarter, where the sine peaks and
        // 0.8 + 0.5 = 1.3 clamps to 1.
        SCOPED_TRACE (startPhase);
        ProcessorHarness harness;
        harness.set (ParamSlot::pan, 0.8f);
        harness.set (ParamSlot::pandep, 0.5f);
        harness.set (ParamSlot::panrate, 7.0f);
        Access::panLfoPhase (*harness) = startPhase;

        auto buffer = input (2);
        harness.run (buffer);

        const float pan = harness.slot (ParamSlot::pan), depth = harness.slot (ParamSlot::pandep);
        // The increment assumes the harness runs at 44100 Hz, as the default harness here does.
        const float increment = harness.slot (ParamSlot::panrate) / 44100.0f;
        float phase = startPhase;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            phase += increment;
            // The reference wraps with a loop, so the phase the processor keeps must end exactly
            // where this loop ends.
            while (phase > 1.0f)
                phase -= 1.0f;
            const auto p = juce::jlimit (-1.0f, 1.0f, std::sin (phase * 6.2831855f) * depth + pan);
            EXPECT_EQ (buffer.getSample (0, i), leftIn[(size_t) i] * panGainLeft (p)) << i;
            EXPECT_EQ (buffer.getSample (1, i), rightIn[(size_t) i] * panGainRight (p)) << i;
        }
        // The phase is kept across blocks, so the next block would carry on from here.
        EXPECT_EQ (Access::panLfoPhase (*harness), phase);
    }
}

TEST (BlockStages, PanLfoStandsStillWithoutDepth)
{
    ProcessorHarness harness;
    harness.set (ParamSlot::panrate, 10.0f);
    Access::panLfoPhase (*harness) = 0.3f;
    auto buffer = input (2);
    harness.run (buffer);
    // With the default depth of 0 the phase does not advance at all, whatever the rate. The output
    // stays the input.
    EXPECT_EQ (Access::panLfoPhase (*harness), 0.3f);
    EXPECT_EQ (buffer.getSample (0, 0), leftIn[0]);
}

TEST (BlockStages, BitCrushRoundsToTheCrushGrid)
{
    const Law law = [] (const ProcessorHarness& h, float x) { return crushed (x, h.slot (ParamSlot::crush)); };
    for (const float crush : { 0.01f, 0.5f, 0.87f, 1.0f })
    {
        SCOPED_TRACE (crush);
        const auto setup = [crush] (ProcessorHarness& h) { h.set (ParamSlot::crush, crush); };
        expectStageLaw (1, setup, law);

        // Stereo: both sides are crushed before the width stage splits and rebuilds them.
        ProcessorHarness harness;
        setup (harness);
        auto buffer = input (2);
        harness.run (buffer);
        // The stereo expectation is built from the crushed sides through the same mid/side split
        // and rebuild as the width stage. At the default widths that rebuild returns them
        // unchanged, as DefaultsPassTheInputUnchanged shows.
        const auto c = harness.slot (ParamSlot::crush);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto l = crushed (leftIn[(size_t) i], c), r = crushed (rightIn[(size_t) i], c);
            const auto mid = (r + l) * 0.5f, side = (l - r) * 0.5f;
            EXPECT_EQ (buffer.getSample (0, i), side + mid) << i;
            EXPECT_EQ (buffer.getSample (1, i), mid - side) << i;
        }
    }

    // At the coarsest setting the grid has 2^1.5 steps per unit and halves round away from zero.
    EXPECT_EQ (crushed (0.5f, 1.0f), 1.0f / std::pow (2.0f, 1.5f));
    EXPECT_EQ (crushed (-0.5f, 1.0f), -1.0f / std::pow (2.0f, 1.5f));
    // 0.25 * 2.83 is about 0.707 steps, which rounds to one step.
    EXPECT_EQ (crushed (0.25f, 1.0f), 1.0f / std::pow (2.0f, 1.5f)); // 0.707 steps rounds up
    // 0.125 * 2.83 is about 0.354 steps, which rounds to 0.
    EXPECT_EQ (crushed (0.125f, 1.0f), 0.0f);
}

TEST (BlockStages, DryWetMixesTheInputWithTheProcessedPath)
{
    // The coarsest crush makes the wet path differ from the dry one on these samples, so each mix
    // can be told apart.
    constexpr float crush = 1.0f;
    const auto wet = [] (const ProcessorHarness& h) { return h.slot (ParamSlot::drywet); };
    struct Case { float wet; Law law; };
    const Case cases[] {
        { 1.0f, [] (const ProcessorHarness&, float x) { return crushed (x, crush); } },
        { 0.0f, [] (const ProcessorHarness&, float x) { return x; } }, // nothing of the chain
        { 0.5f, [wet] (const ProcessorHarness& h, float x) { return crushed (x, crush) * wet (h) + (1.0f - wet (h)) * x; } },
        { 0.99f, [wet] (const ProcessorHarness& h, float x) { return crushed (x, crush) * wet (h) + (1.0f - wet (h)) * x; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.wet);
        expectStageLaw (1, [&c] (ProcessorHarness& h) {
            h.set (ParamSlot::crush, crush);
            h.set (ParamSlot::drywet, c.wet);
        }, c.law);
    }

    // The dry share is still scaled by the output gain.
    expectStageLaw (1, [] (ProcessorHarness& h) {
        h.set (ParamSlot::crush, crush);
        h.set (ParamSlot::drywet, 0.0f);
        h.set (ParamSlot::gain, -6.0f);
    }, [] (const ProcessorHarness& h, float x) { return x * outputGain (h); });
}

TEST (BlockStages, ZeroWidthCollapsesToMidAndMonoIgnoresWidth)
{
    ProcessorHarness harness;
    // Width 0 on every band scales the side to nothing, so both outputs become the mid, (r + l) *
    // 0.5.
    for (int band = 0; band < 4; ++band)
        harness.set (ParamSlot::swid1 + band, 0.0f);
    auto buffer = input (2);
    harness.run (buffer);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto mid = (rightIn[(size_t) i] + leftIn[(size_t) i]) * 0.5f;
        EXPECT_EQ (buffer.getSample (0, i), mid);
        EXPECT_EQ (buffer.getSample (1, i), mid);
    }

    // Mono output has no side to scale, so even width 1 on every band leaves the input as it is.
    expectStageLaw (1, [] (ProcessorHarness& h) {
        for (int band = 0; band < 4; ++band)
            h.set (ParamSlot::swid1 + band, 1.0f);
    }, [] (const ProcessorHarness&, float x) { return x; });
}

TEST (BlockStages, SideIsScaledByTwiceTheMeanWidth)
{
    // At DC every peak band has unity gain, so a settled constant side signal shows the mean width
    // alone.
    struct Case { float w1, w2, w3, w4; };
    // For the first case the mean width is 0.4, so the side of 0.25 becomes 0.25 * 0.8 = 0.2. That
    // should give 0.45 on the left and 0.05 on the right.
    for (const auto& c : { Case { 0.1f, 0.2f, 0.3f, 1.0f }, Case { 1.0f, 1.0f, 1.0f, 1.0f }, Case { 0.5f, 0.0f, 0.75f, 0.25f } })
    {
        ProcessorHarness harness;
        harness.set (ParamSlot::swid1, c.w1);
        harness.set (ParamSlot::swid2, c.w2);
        harness.set (ParamSlot::swid3, c.w3);
        harness.set (ParamSlot::swid4, c.w4);

        juce::AudioBuffer<float> buffer (2, 512);
        // 40 blocks of 512, about 0.46 s, let the band filters settle on the constant side, so
        // their DC gain of 1 is all that remains.
        for (int block = 0; block < 40; ++block)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                buffer.setSample (0, i, 0.5f);   // mid 0.25, side 0.25
                buffer.setSample (1, i, 0.0f);
            }
            harness.run (buffer);
        }

        const auto mean = (c.w2 + c.w1 + c.w3 + c.w4) * 0.25f;
        const auto side = 0.25f * mean * 2.0f;
        // The tolerance allows for the band filters' state not having fully settled.
        EXPECT_NEAR (buffer.getSample (0, 511), 0.25f + side, 1.0e-4f) << mean;
        EXPECT_NEAR (buffer.getSample (1, 511), 0.25f - side, 1.0e-4f) << mean;
    }
}

TEST (BlockStages, EnvelopeFollowerAttacksAndReleasesOnTheLouderSide)
{
    ProcessorHarness harness;
    harness.set (ParamSlot::menv, 0.5f);
    // One-pole coefficients with time constants of 5 ms for attack and 80 ms for release at 44100
    // Hz.
    const float attack = std::exp (-1.0f / (44100.0f * 0.005f));
    const float release = std::exp (-1.0f / (44100.0f * 0.08f));

    juce::AudioBuffer<float> buffer (2, 3);
    // The follower takes the louder side in magnitude. The first sample gives 0.5, which attacks
    // from 0. The second gives 0, which releases.
    const float left[] { 0.25f, 0.0f, 0.0f }, right[] { -0.5f, 0.0f, 0.125f };
    for (int i = 0; i < 3; ++i)
    {
        buffer.setSample (0, i, left[i]);
        buffer.setSample (1, i, right[i]);
    }
    harness.run (buffer);

    float envelope = 0.0f;
    envelope = (1.0f - attack) * 0.5f + envelope * attack;
    envelope = (1.0f - release) * 0.0f + envelope * release;
    // Whether 0.125 is above the envelope at that point is computed rather than assumed, so the
    // third step takes whichever coefficient the processor would.
    const auto k = 0.125f > envelope ? attack : release;
    envelope = (1.0f - k) * 0.125f + envelope * k;
    EXPECT_EQ (Access::filterEnvelope (*harness), envelope);

    // Switched off, the follower holds its level.
    harness.set (ParamSlot::menv, 0.0f);
    // With menv off the block leaves the envelope where the previous block ended.
    harness.run (buffer);
    EXPECT_EQ (Access::filterEnvelope (*harness), envelope);
}

//==============================================================================
class SampleMix : public ::testing::Test
{
protected:
    // Writes the sample buffer, its file rate and the playing and loaded flags directly, with no
    // file involved. The length is taken from the first channel, so every channel must be as long.
    void load (std::initializer_list<std::vector<float>> channels, double fileRate)
    {
        auto& sample = Access::sampleBuffer (*harness);
        sample.setSize ((int) channels.size(), (int) channels.begin()->size());
        int c = 0;
        for (const auto& data : channels)
        {
            for (int i = 0; i < (int) data.size(); ++i)
                sample.setSample (c, i, data[(size_t) i]);
            ++c;
        }
        Access::sampleFileRate (*harness) = fileRate;
        Access::samplePlaying (*harness) = true;
        Access::sampleLoaded (*harness) = true;
    }

    juce::AudioBuffer<float> silence (int channels, int samples)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        buffer.clear();
        return buffer;
    }

    ProcessorHarness harness;
};

TEST_F (SampleMix, HalfRateSampleInterpolatesAndLoopsIntoItsFirstFrame)
{
    // A 22050 Hz sample at 44100 Hz steps half a frame per output sample. Position 3.5
    // interpolates frame 3 (0.25) with frame 0 (0.0) to 0.125. After ten samples the position is
    // 5, which wraps to 1.
    load ({ { 0.0f, 0.5f, 1.0f, 0.25f } }, 22050.0);
    auto buffer = silence (2, 10);
    harness.run (buffer);

    const float expected[] { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.625f, 0.25f, 0.125f, 0.0f, 0.25f };
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (buffer.getSample (0, i), expected[i]) << i;
        EXPECT_EQ (buffer.getSample (1, i), expected[i]) << i; // a mono sample feeds both sides
    }
    EXPECT_EQ (Access::samplePosition (*harness), 1.0);
}

TEST_F (SampleMix, StereoSampleFeedsItsOwnSidesAndOnlyItsFirstChannelIntoMono)
{
    // At equal rates the position steps by one frame. Seven samples over three frames end at 7 mod
    // 3 = 1, so the mono block after it starts on frame 1.
    load ({ { 0.5f, 0.25f, 0.125f }, { -0.5f, -0.25f, -0.125f } }, 44100.0);
    auto stereo = silence (2, 7); // longer than the sample: it loops within the block
    harness.run (stereo);
    const float left[] { 0.5f, 0.25f, 0.125f, 0.5f, 0.25f, 0.125f, 0.5f };
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (stereo.getSample (0, i), left[i]) << i;
        EXPECT_EQ (stereo.getSample (1, i), -left[i]) << i;
    }
    EXPECT_EQ (Access::samplePosition (*harness), 1.0);

    auto mono = silence (1, 2);
    harness.run (mono);
    EXPECT_EQ (mono.getSample (0, 0), 0.25f);
    EXPECT_EQ (mono.getSample (0, 1), 0.125f);
}

TEST_F (SampleMix, SingleFrameAddsAConstantToTheInput)
{
    // With a single frame every interpolated value is that frame, whatever the rate step, so a
    // constant 0.25 is added.
    load ({ { 0.25f } }, 32000.0);
    auto buffer = input (2);
    harness.run (buffer);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        EXPECT_EQ (buffer.getSample (0, i), leftIn[(size_t) i] + 0.25f) << i;
        EXPECT_EQ (buffer.getSample (1, i), rightIn[(size_t) i] + 0.25f) << i;
    }
}

TEST_F (SampleMix, SampleIsPartOfTheDryPath)
{
    load ({ { 0.25f } }, 44100.0);
    harness.set (ParamSlot::crush, 1.0f);
    // With drywet 0 and the coarsest crush the output is still input plus sample, so the sample is
    // added before the dry copy is taken.
    harness.set (ParamSlot::drywet, 0.0f);
    auto buffer = input (1);
    harness.run (buffer);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        EXPECT_EQ (buffer.getSample (0, i), leftIn[(size_t) i] + 0.25f) << i;
}

TEST_F (SampleMix, NoSampleWhileTheLoaderHoldsTheLockOrPlayingIsOff)
{
    load ({ { 0.25f, 0.5f } }, 44100.0);
    Access::samplePosition (*harness) = 1.0;

    {
        // While the lock is held elsewhere, the block plays no sample and leaves the position
        // untouched.
        const juce::SpinLock::ScopedLockType loaderHoldsIt (Access::sampleLock (*harness));
        auto buffer = silence (2, 16);
        harness.run (buffer);
        EXPECT_EQ (buffer.getMagnitude (0, 16), 0.0f);
        EXPECT_EQ (Access::samplePosition (*harness), 1.0);
    }
    EXPECT_TRUE (Access::sampleLock (*harness).tryEnter()); // the block never keeps the lock
    Access::sampleLock (*harness).exit();

    // With playing off the block is silent too. Switched back on, it resumes at position 1 (0.5)
    // and wraps to frame 0 (0.25).
    Access::samplePlaying (*harness) = false;
    auto buffer = silence (2, 16);
    harness.run (buffer);
    EXPECT_EQ (buffer.getMagnitude (0, 16), 0.0f);

    Access::samplePlaying (*harness) = true;
    harness.run (buffer);
    EXPECT_EQ (buffer.getSample (0, 0), 0.5f);
    EXPECT_EQ (buffer.getSample (0, 1), 0.25f);
}

//==============================================================================
TEST (BlockStages, EveryStageRunsInItsPlaceInTheChain)
{
    // Every optional stage on at once; the chain is rebuilt here from the same parts (shifters,
    // grain delays, filters holding the block's designs, a generator with the same seed), so any
    // stage out of its place, or a law applied to the wrong value, changes samples.
    constexpr int length = 4096;
    ProcessorHarness harness;
    auto& p = *harness;
    const std::pair<int, float> settings[] {
        { ParamSlot::menv, 0.4f }, { ParamSlot::filterOn, 1.0f }, { ParamSlot::mtype, 0.5f }, { ParamSlot::mres, 2.0f },
        { ParamSlot::mfreq, 900.0f }, { ParamSlot::crush, 0.3f }, { ParamSlot::pitch, 5.0f },
        { ParamSlot::swid1, 0.2f }, { ParamSlot::swid2, 0.9f }, { ParamSlot::swid4, 0.7f },
        { ParamSlot::gmix, 0.6f }, { ParamSlot::gtime, 10.0f }, { ParamSlot::gfb, 0.5f }, { ParamSlot::gpitch, -3.0f },
        { ParamSlot::gspray, 0.4f }, { ParamSlot::pan, 0.2f }, { ParamSlot::panrate, 3.0f }, { ParamSlot::pandep, 0.5f },
        { ParamSlot::drywet, 0.7f }, { ParamSlot::gain, 3.0f },
    };
    for (const auto& [slot, value] : settings)
        harness.set (slot, value);

    // The reference generator below uses the same seed, so the grain delays draw the same numbers
    // as the processor's.
    Access::random (p).setSeed (1234);
    juce::AudioBuffer<float> buffer (2, length);
    fillNoise (buffer, 5);
    const juce::AudioBuffer<float> in (buffer);
    harness.run (buffer);

    const auto v = [&harness] (int slot) { return harness.slot (slot); };
    const float sr = 44100.0f;
    const auto attack = std::exp (-1.0f / (sr * 0.005f)), release = std::exp (-1.0f / (sr * 0.08f));
    const auto q = std::pow (2.0f, 16.0f - v (ParamSlot::crush) * 14.5f);
    const auto pitchRatio = std::pow (2.0f, v (ParamSlot::pitch) / 12.0f);
    const auto meanWidth = (v (ParamSlot::swid2) + v (ParamSlot::swid1) + v (ParamSlot::swid3) + v (ParamSlot::swid4)) * 0.25f;
    const auto grainMix = v (ParamSlot::gmix);
    const auto grainDelay = v (ParamSlot::gtime) * 0.001f * sr;
    const auto grainPitch = std::pow (2.0f, v (ParamSlot::gpitch) / 12.0f);
    const auto spray = v (ParamSlot::gspray) * 0.05f * sr;
    const auto pan = v (ParamSlot::pan), panDepth = v (ParamSlot::pandep), panIncrement = v (ParamSlot::panrate) / sr;
    const auto wet = v (ParamSlot::drywet);
    const auto gain = std::pow (10.0f, v (ParamSlot::gain) * 0.05f);

    auto shifterL = std::make_unique<PitchShifter>(), shifterR = std::make_unique<PitchShifter>();
    auto grainL = std::make_unique<GrainDelay>(), grainR = std::make_unique<GrainDelay>();
    // The shifters and grain delays are prepared at the harness's rate of 44100 Hz.
    for (auto* shifter : { shifterL.get(), shifterR.get() })
        shifter->prepare (44100.0);
    for (auto* grain : { grainL.get(), grainR.get() })
        grain->prepare (44100.0);

    Biquad metaL, metaR;
    std::array<Biquad, 4> bands;
    // The filters copy the coefficients the processor designed for the block, but their state
    // starts fresh, as the processor's does in a new harness.
    metaL.coefficients = Access::metaFilterL (p).coefficients;
    metaR.coefficients = Access::metaFilterR (p).coefficients;
    for (int b = 0; b < 4; ++b)
        bands[(size_t) b].coefficients = Access::bandFilter (p, b).coefficients;

    juce::Random random (1234);
    float envelope = 0.0f, panPhase = 0.0f;

    for (int i = 0; i < length; ++i)
    {
        auto L = in.getSample (0, i), R = in.getSample (1, i);
        // The dry copy is taken before any stage and is mixed back in only at the dry/wet step.
        const auto dryL = L, dryR = R;

        // The envelope follows the louder side of the raw input, before the crush.
        const auto x = std::max (std::abs (L), std::abs (R));
        const auto k = x > envelope ? attack : release;
        envelope = (1.0f - k) * x + envelope * k;

        // The order is crush, pitch shift, metafilter, width, grain delay, pan, dry/wet and then
        // gain.
        L = std::round (q * L) / q;
        R = std::round (q * R) / q;
        L = shifterL->processSample (L, pitchRatio);
        R = shifterR->processSample (R, pitchRatio);
        L = (float) metaL.processSample (L);
        R = (float) metaR.processSample (R);

        // The side signal stays in double through the four bands.
        const auto mid = (R + L) * 0.5f;
        double bandSide = (L - R) * 0.5f;
        for (auto& band : bands)
            bandSide = band.processSample (bandSide);
        auto side = (float) bandSide;
        side *= meanWidth * 2.0f;
        L = side + mid;
        R = mid - side;

        // Both grain delays draw from one generator, left before right on each sample, so calling
        // them in another order changes the numbers each one gets.
        const auto gL = grainL->processSample (L, grainDelay, v (ParamSlot::gfb), grainPitch, spray, random);
        const auto gR = grainR->processSample (R, grainDelay, v (ParamSlot::gfb), grainPitch, spray, random);
        L = gL * grainMix + (1.0f - grainMix) * L;
        R = gR * grainMix + (1.0f - grainMix) * R;

        panPhase += panIncrement; // stays below 1 in this block
        const auto panNow = juce::jlimit (-1.0f, 1.0f, std::sin (panPhase * 6.2831855f) * panDepth + pan);
        // A pan within 0.0001 of the centre skips the gains entirely rather than applying gains
        // close to 1.
        if (std::abs (panNow) > 0.0001f)
        {
            const auto angle = (panNow + 1.0f) * 3.1415927f * 0.25f;
            L *= std::cos (angle) * 1.4142135f;
            R *= std::sin (angle) * 1.4142135f;
        }

        L = L * wet + (1.0f - wet) * dryL;
        R = R * wet + (1.0f - wet) * dryR;

        // The gain is applied last, to the mixed sum, so it scales the dry share too.
        ASSERT_EQ (buffer.getSample (0, i), L * gain) << "left sample " << i;
        ASSERT_EQ (buffer.getSample (1, i), R * gain) << "right sample " << i;
    }

    EXPECT_EQ (Access::filterEnvelope (p), envelope);
    EXPECT_EQ (Access::panLfoPhase (p), panPhase);
    EXPECT_NE (grainL->grains[0].age + grainL->grains[1].age, 0.0f); // the grains did play
}
