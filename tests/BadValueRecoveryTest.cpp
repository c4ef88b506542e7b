// Broken numbers from the host, the input or a restored state: none may stick in the engine, hang
// the audio thread or leave the output non-finite.
#include "Deadline.h"
#include "PhaseWrap.h"
#include "ProcessorHarness.h"
#include "TorvaneProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <thread>

using Access = TorvaneProcessorTestAccess;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

/** The first non-finite sample of a buffer, as a failure naming it. */
::testing::AssertionResult allFinite (const juce::AudioBuffer<float>& buffer, const char* when)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return ::testing::AssertionFailure() << when << ": channel " << c << " sample " << i << " is " << buffer.getSample (c, i);
    return ::testing::AssertionSuccess();
}

float peakOf (const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        peak = std::max (peak, buffer.getMagnitude (c, 0, buffer.getNumSamples()));
    return peak;
}

/** A play head that reports whatever tempo the test puts in it. */
struct TempoPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        return info;
    }

    double bpm = 120.0;
};
} // namespace

//==============================================================================
// One broken input sample

struct BadSampleCase
{
    const char* name;
    int channels;
    float bad;
    std::function<void (ProcessorHarness&)> setup;
    std::function<void (ProcessorHarness&)> afterwards; // applied once the bad block has passed
};

class BadInputSample : public ::testing::TestWithParam<BadSampleCase> {};

// The broken sample plays exactly as a silent one would, so nothing of it can live on anywhere.
TEST_P (BadInputSample, PlaysAsSilenceAndLeavesNoTrace)
{
    const auto& c = GetParam();
    ProcessorHarness broken, silent;
    c.setup (broken);
    c.setup (silent);

    for (int block = 0; block < 12; ++block)
    {
        if (block == 3)
        {
            c.afterwards (broken);
            c.afterwards (silent);
        }

        juce::AudioBuffer<float> a (c.channels, 512), b (c.channels, 512);
        fillNoise (a, block);
        fillNoise (b, block);
        if (block == 1)
        {
            a.setSample (0, 100, c.bad);
            b.setSample (0, 100, 0.0f);
        }
        broken.run (a);
        silent.run (b);

        ASSERT_TRUE (allFinite (a, "output")) << "block " << block;
        ASSERT_TRUE (sameAudio (a, b, c.channels)) << "block " << block;
    }

    // The editor's displays read these; they must not have taken the broken sample either.
    for (int k = 0; k < TorvaneProcessor::scopeSize; ++k)
        ASSERT_EQ (broken->scopeBuffer[(size_t) k].load(), silent->scopeBuffer[(size_t) k].load()) << "scope " << k;
    for (int k = 0; k < TorvaneProcessor::spectrumSize; ++k)
        ASSERT_EQ (broken->spectrumLevels[(size_t) k].load(), silent->spectrumLevels[(size_t) k].load()) << "level " << k;
}

const auto nothing = [] (ProcessorHarness&) {};

const BadSampleCase badSampleCases[] {
    { "stereoDefaults", 2, notANumber, nothing, nothing },
    { "stereoDryOnly", 2, infinity, [] (ProcessorHarness& h) { h.set (ParamSlot::drywet, 0.0f); }, nothing },
    { "stereoEverythingOn", 2, -infinity, everyStageOn, nothing },
    { "stereoHugeButFinite", 2, 1.0e30f, everyStageOn, nothing },
    { "monoFilter", 1, notANumber, [] (ProcessorHarness& h) { h.set (ParamSlot::filterOn, 1.0f); }, nothing },
    { "monoGrain", 1, notANumber, [] (ProcessorHarness& h) { h.set (ParamSlot::gmix, 0.7f); h.set (ParamSlot::gfb, 0.95f); }, nothing },
    { "filterSwitchedOnLater", 1, notANumber, [] (ProcessorHarness& h) { h.set (ParamSlot::menv, 1.0f); },
      [] (ProcessorHarness& h) { h.set (ParamSlot::filterOn, 1.0f); } },
    { "frozenStutterReplaysIt", 2, notANumber, nothing, [] (ProcessorHarness& h) { h.set (ParamSlot::freeze, 1.0f); } },
};

INSTANTIATE_TEST_SUITE_P (Cases, BadInputSample, ::testing::ValuesIn (badSampleCases),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST (Preparation, ClearsEveryRingAGlitchEventReadsFrom)
{
    ProcessorHarness harness;
    auto& p = *harness;
    Access::historyL (p).fill (0.5f);
    Access::sliceL (p).fill (0.5f);
    Access::stretchBufferL (p).fill (0.5f);

    p.prepareToPlay (44100.0, 512);

    // Frozen straight after the restart, Stutter takes its slice from the history: silence.
    harness.set (ParamSlot::freeze, 1.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    harness.run (buffer);
    EXPECT_EQ (peakOf (buffer), 0.0f);
    for (const auto* ring : { &Access::historyL (p), &Access::sliceL (p), &Access::stretchBufferL (p) })
        EXPECT_EQ (std::count (ring->begin(), ring->end(), 0.5f), 0);
}

//==============================================================================
// Sample rates a host should never announce

struct UnusableRateCase
{
    const char* name;
    double usableBefore; // 0: the processor was never prepared
    double rate;
    double expected;
};

class UnusableRate : public ::testing::TestWithParam<UnusableRateCase> {};

// Every stage on, the processor runs exactly as one prepared at the rate expected, bit for bit.
TEST_P (UnusableRate, PlaysAsTheLastUsableRate)
{
    const auto& c = GetParam();
    ProcessorHarness harness, reference (c.expected);
    harness.processor = std::make_unique<TorvaneProcessor>();
    if (c.usableBefore > 0.0)
        harness->prepareToPlay (c.usableBefore, 512);
    harness->prepareToPlay (c.rate, 512);
    EXPECT_EQ (Access::sampleRate (*harness), c.expected);

    for (auto* h : { &harness, &reference })
    {
        everyStageOn (*h);
        h->set (ParamSlot::autoTrigger, 1.0f);
        Access::random (**h).setSeed (3);
    }

    juce::AudioBuffer<float> buffer (2, 512), expected (2, 512);
    for (int block = 0; block < 100; ++block)
    {
        fillNoise (buffer, block);
        fillNoise (expected, block);
        harness.run (buffer);
        reference.run (expected);
        ASSERT_TRUE (allFinite (buffer, "at that rate")) << "block " << block;
        ASSERT_TRUE (sameAudio (buffer, expected)) << "block " << block;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, UnusableRate,
    ::testing::Values (UnusableRateCase { "nanFirst", 0.0, std::nan (""), 44100.0 },
                       UnusableRateCase { "zeroFirst", 0.0, 0.0, 44100.0 },
                       UnusableRateCase { "negativeFirst", 0.0, -48000.0, 44100.0 },
                       UnusableRateCase { "infiniteFirst", 0.0, HUGE_VAL, 44100.0 },
                       UnusableRateCase { "kilohertzFirst", 0.0, 44.1, 44100.0 },
                       UnusableRateCase { "nanAfter48k", 48000.0, std::nan (""), 48000.0 },
                       UnusableRateCase { "zeroAfter96k", 96000.0, 0.0, 96000.0 },
                       UnusableRateCase { "minusInfinityAfter48k", 48000.0, -HUGE_VAL, 48000.0 },
                       UnusableRateCase { "absurdAfter48k", 48000.0, 1.0e300, 48000.0 },
                       UnusableRateCase { "justBelowTheLowestAfter48k", 48000.0, 999.0, 48000.0 },
                       UnusableRateCase { "justAboveTheHighestAfter48k", 48000.0, 10.001e6, 48000.0 },
                       UnusableRateCase { "lowestUsable", 48000.0, 1000.0, 1000.0 },
                       UnusableRateCase { "highestUsable", 48000.0, 10.0e6, 10.0e6 }),
    [] (const auto& test) { return std::string (test.param.name); });

// At either end of the usable rates every engine keeps the output finite.
TEST (UnusableRate, EveryEngineStaysFiniteAtTheEndsOfTheUsableRates)
{
    for (const auto rate : { 1000.0, 10.0e6 })
    {
        for (int mode = 0; mode < 6; ++mode)
        {
            SCOPED_TRACE ("rate " + std::to_string (rate) + ", mode " + std::to_string (mode));
            ProcessorHarness harness (rate);
            everyStageOn (harness);
            harness.set (ParamSlot::mode, (float) mode);
            harness->triggerRequested.store (true);

            juce::AudioBuffer<float> buffer (2, 512);
            for (int block = 0; block < 100; ++block)
            {
                fillNoise (buffer, block);
                harness.run (buffer);
                ASSERT_TRUE (allFinite (buffer, "at that rate")) << "block " << block;
            }
        }
    }
}

//==============================================================================
// Broken values from the host

/** Every slot as a save writes it, failing on a number that does not read back as the expected one. */
static ::testing::AssertionResult savedSlotsAre (TorvaneProcessor& p, const std::array<float, ParamSlot::count>& expected)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    const auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    if (state == nullptr)
        return ::testing::AssertionFailure() << "no state";

    for (int s = 0; s < ParamSlot::count; ++s)
    {
        const auto text = state->getStringAttribute ("p" + juce::String (s));
        if ((float) text.getDoubleValue() != expected[(size_t) s] || text.containsIgnoreCase ("nan"))
            return ::testing::AssertionFailure() << "p" << s << " is saved as " << text << ", not " << expected[(size_t) s];
    }
    return ::testing::AssertionSuccess();
}

TEST (HostValues, ANanOnAnyParameterKeepsTheLastValueAndTheOutputFinite)
{
    ProcessorHarness harness;
    everyStageOn (harness);
    // The switches on, so that a NaN read as "off" would show. "mode" stays at 0: JUCE rounds a
    // NaN sent to an integer parameter to 0 itself, so that parameter really holds 0 afterwards.
    harness.set (ParamSlot::freeze, 1.0f);
    harness.set (ParamSlot::reverse, 1.0f);
    juce::AudioBuffer<float> buffer (2, 512);

    const auto parameters = harness->getParameters();
    ASSERT_EQ (parameters.size(), 31);

    for (auto* parameter : parameters)
    {
        SCOPED_TRACE (parameter->getName (64).toStdString());
        const auto good = parameter->getValue();

        fillNoise (buffer, 1);
        harness.run (buffer);
        std::array<float, ParamSlot::count> before {};
        for (int s = 0; s < ParamSlot::count; ++s)
            before[(size_t) s] = Access::blockValue (*harness, s);

        // What JUCE's VST3 client does with a NaN that a host sends. A save made before the next
        // block (engine stopped) and one made after it both keep the last good value.
        parameter->setValue (notANumber);
        EXPECT_TRUE (savedSlotsAre (*harness, before)) << "saved before a block";
        for (int block = 0; block < 3; ++block)
        {
            fillNoise (buffer, 2 + block);
            harness.run (buffer);
            ASSERT_TRUE (allFinite (buffer, "with the NaN"));
        }
        for (int s = 0; s < ParamSlot::count; ++s)
            EXPECT_EQ (Access::blockValue (*harness, s), before[(size_t) s]) << "slot " << s;
        EXPECT_TRUE (savedSlotsAre (*harness, before)) << "saved after the blocks";

        parameter->setValue (good);
        fillNoise (buffer, 9);
        harness.run (buffer);
        ASSERT_TRUE (allFinite (buffer, "after the NaN"));
    }
}

// A host thread alternating NaN and a real value: a block's snapshot or a save that read the
// parameter once to check it and again to use it could take the NaN that arrived in between.
TEST (HostValues, ABlockOrSaveMeetingAHostWritingNaNsNeverTakesOne)
{
    ProcessorHarness harness;
    auto& amount = static_cast<juce::AudioProcessorParameter&> (*harness->amountParam);
    std::atomic<bool> stop { false };
    std::thread host ([&] {
        while (! stop.load())
        {
            amount.setValue (notANumber);
            amount.setValue (0.5f);
        }
    });

    int nanSnapshots = 0, nanSaves = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (400);
    for (int round = 0; std::chrono::steady_clock::now() < until; ++round)
    {
        harness.runEmpty();
        if (! std::isfinite (harness.slot (ParamSlot::amount)))
            ++nanSnapshots;

        if (round % 16 == 0)
        {
            juce::MemoryBlock block;
            harness->getStateInformation (block);
            if (block.toString().contains ("nan"))
                ++nanSaves;
        }
    }
    stop = true;
    host.join();

    EXPECT_EQ (nanSnapshots, 0);
    EXPECT_EQ (nanSaves, 0);
}

struct TempoCase
{
    const char* name;
    double bpm;
    float heldBpm; // what the processor keeps as the host's tempo
};

class HostTempo : public ::testing::TestWithParam<TempoCase> {};

// Tempo-synced at the fastest division, the ring modulator turns a runaway rate into a runaway phase.
TEST_P (HostTempo, AnUnusableTempoNeitherSticksNorBreaksTheRingModulator)
{
    const auto& c = GetParam();
    ProcessorHarness harness;
    TempoPlayHead playHead;
    harness->setPlayHead (&playHead);
    harness->syncDivision = 4;
    harness.set (ParamSlot::mode, (float) GlitchMode::RingMod);
    harness.set (ParamSlot::amount, 1.0f);
    harness.set (ParamSlot::freeze, 1.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    const auto runBlocks = [&] (int count, const char* when) {
        for (int block = 0; block < count; ++block)
        {
            fillNoise (buffer, block);
            harness.run (buffer);
            ASSERT_TRUE (allFinite (buffer, when)) << "block " << block;
        }
    };

    runBlocks (2, "at 120");
    playHead.bpm = c.bpm;
    runBlocks (4, "at the odd tempo");
    EXPECT_EQ (Access::hostBpm (*harness).load(), c.heldBpm);
    EXPECT_TRUE (std::isfinite (Access::ringPhase (*harness)));

    playHead.bpm = 120.0;
    runBlocks (4, "back at 120");
    EXPECT_LE (Access::ringPhase (*harness), 1.0f);
    EXPECT_EQ (Access::blockValue (*harness, ParamSlot::rate), 16.0f);
    harness->setPlayHead (nullptr);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, HostTempo,
    ::testing::Values (TempoCase { "infinite", std::numeric_limits<double>::infinity(), 120.0f },
                       TempoCase { "notANumber", std::numeric_limits<double>::quiet_NaN(), 120.0f },
                       TempoCase { "beyondFloatRange", 1.0e39, 120.0f },
                       TempoCase { "largestFloat", 3.0e38, 3.0e38f }),
    [] (const auto& test) { return std::string (test.param.name); });

//==============================================================================
// A restored state's raw numbers

// A restore writes its raw numbers into the value table at once and reaches the host parameters,
// which hold them to range, only afterwards. A block that read the table more than once could take
// such a number in between; the seam lands a restore exactly there in every block, alternating
// states whose every slot says 1e30 and -1e30, far out of every parameter's range.
TEST (RestoredValues, HugeNumbersRestoredInTheMiddleOfABlockNeverReachIt)
{
    ProcessorHarness harness (44100.0, 64);
    everyStageOn (harness);

    struct RestoreInTheGap : Access::BlockSeam
    {
        RestoreInTheGap()
        {
            juce::XmlElement state ("TorvaneState");
            for (const auto value : { 1.0e30, -1.0e30 })
            {
                for (int i = 0; i < ParamSlot::count; ++i)
                    state.setAttribute ("p" + juce::String (i), value);
                juce::AudioProcessor::copyXmlToBinary (state, states[value > 0.0 ? 0 : 1]);
            }
        }

        void valuesSettled (TorvaneProcessor& p) override
        {
            const auto& state = states[restores++ % 2];
            p.setStateInformation (state.getData(), (int) state.getSize());
        }

        juce::MemoryBlock states[2];
        int restores = 0;
    } restoreInTheGap;

    std::atomic<int> blocks { 0 }, badBlocks { 0 };
    constexpr int blocksToRun = 200;

    // Before the mend a runaway LFO phase spun in its wrap loop for ever; a hang must fail the
    // test, not stall the run, so the audio side runs on a thread of its own under a deadline.
    finishWithin (
        std::chrono::seconds (10),
        [&] { return "the audio thread hangs after " + std::to_string (blocks.load()) + " blocks"; },
        [&] {
            const Access::ScopedBlockSeam seam (restoreInTheGap);
            juce::AudioBuffer<float> buffer (2, 64);
            juce::Random noise (3);
            for (int block = 0; block < blocksToRun; ++block)
            {
                fillNoise (buffer, noise);
                harness.run (buffer);
                if (! allFinite (buffer, "restored mid-block"))
                    ++badBlocks;
                ++blocks;
            }
        });

    EXPECT_EQ (restoreInTheGap.restores, blocksToRun);
    EXPECT_EQ (badBlocks.load(), 0) << "of " << blocks.load() << " blocks";
    for (int s = 0; s < ParamSlot::count; ++s)
        if (harness->slotParams[(size_t) s] != nullptr)
        {
            const auto& range = harness->slotParams[(size_t) s]->range;
            EXPECT_GE (Access::blockValue (*harness, s), range.start) << "slot " << s;
            EXPECT_LE (Access::blockValue (*harness, s), range.end) << "slot " << s;
        }

    juce::AudioBuffer<float> buffer (2, 64);
    for (int block = 0; block < 4; ++block)
    {
        fillNoise (buffer, block);
        harness.run (buffer);
        ASSERT_TRUE (allFinite (buffer, "after the restores"));
    }
}

//==============================================================================
// Filter stability

struct StabilityCase
{
    const char* name;
    double rate;
    float cutoff, q, mode;
    double seconds;
};

class FilterStability : public ::testing::TestWithParam<StabilityCase> {};

// Noise at half scale through the metafilter: a resonant peak lifts it a little, an unstable
// design grows without bound (and a runaway reset would show as bursts far above this).
TEST_P (FilterStability, StaysBoundedForTheWholeRun)
{
    const auto& c = GetParam();
    constexpr int blockSize = 4096;
    ProcessorHarness harness (c.rate, blockSize);
    harness.set (ParamSlot::filterOn, 1.0f);
    harness.set (ParamSlot::mfreq, c.cutoff);
    harness.set (ParamSlot::mres, c.q);
    harness.set (ParamSlot::mtype, c.mode);

    juce::AudioBuffer<float> buffer (1, blockSize);
    juce::Random noise (11);
    const auto blocks = (int) (c.seconds * c.rate / blockSize);
    for (int block = 0; block < blocks; ++block)
    {
        fillNoise (buffer, noise);
        harness.run (buffer);
        const auto when = (double) block * blockSize / c.rate;
        ASSERT_TRUE (allFinite (buffer, "filtering")) << "at " << when << " s";
        ASSERT_LT (peakOf (buffer), 50.0f) << "at " << when << " s";
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, FilterStability,
    ::testing::Values (StabilityCase { "lowPassAt384kQ0707", 384000.0, 20.0f, 0.707f, 0.0f, 30.0 },
                       StabilityCase { "lowPassAt384kQ10", 384000.0, 20.0f, 10.0f, 0.0f, 30.0 },
                       StabilityCase { "highPassAt384kQ0707", 384000.0, 20.0f, 0.707f, 0.5f, 30.0 },
                       StabilityCase { "highPassAt384kQ10", 384000.0, 20.0f, 10.0f, 0.5f, 30.0 },
                       StabilityCase { "bandPassAt384kQ0707", 384000.0, 20.0f, 0.707f, 1.0f, 30.0 },
                       StabilityCase { "bandPassAt384kQ10", 384000.0, 20.0f, 10.0f, 1.0f, 30.0 },
                       StabilityCase { "lowPassAt8kTopQ10", 8000.0, 20000.0f, 10.0f, 0.0f, 10.0 },
                       StabilityCase { "bandPassAt8kFloorQ01", 8000.0, 20.0f, 0.1f, 1.0f, 10.0 }),
    [] (const auto& test) { return std::string (test.param.name); });

// A host that throws every parameter somewhere new at every block, for minutes.
TEST (FilterStability, EveryBlockRandomJumpsOfAllParametersStayFinite)
{
    ProcessorHarness harness;
    harness.set (ParamSlot::filterOn, 1.0f);
    const auto parameters = harness->getParameters();
    juce::Random jumps (77), noise (5);
    juce::AudioBuffer<float> buffer (2, 512);

    const auto blocks = (int) (180.0 * 44100.0 / 512);
    for (int block = 0; block < blocks; ++block)
    {
        for (auto* parameter : parameters)
            parameter->setValue (jumps.nextFloat());
        fillNoise (buffer, noise);
        harness.run (buffer);
        ASSERT_TRUE (allFinite (buffer, "jumping")) << "block " << block;
    }

    // Back at the defaults, a second is enough for any left-over state to die away.
    for (auto* parameter : parameters)
        parameter->setValue (parameter->getDefaultValue());
    harness.set (ParamSlot::filterOn, 0.0f);
    for (int block = 0; block < 86; ++block)
    {
        fillNoise (buffer, noise);
        harness.run (buffer);
        ASSERT_TRUE (allFinite (buffer, "back at the defaults")) << "block " << block;
    }
    EXPECT_LT (peakOf (buffer), 0.6f);
}

//==============================================================================
// Wraps

namespace
{
float wrapByLoop (float phase)
{
    while (phase > 1.0f)
        phase -= 1.0f;
    return phase;
}

double loopByLoop (double position, double length)
{
    while (position >= length)
        position -= length;
    return position;
}
} // namespace

TEST (PhaseWraps, MatchTheLoopWhereItEndsAndEndForAnyValue)
{
    juce::Random random (21);
    std::vector<float> phases { -0.25f, 0.0f, 0.5f, 1.0f, 1.0f + 0x1p-23f, 1.25f, 2.0f, 10.24f, 1000.5f, 65535.99f, 8388607.5f };
    for (int i = 0; i < 2000; ++i)
        phases.push_back (random.nextFloat() * std::pow (2.0f, (float) random.nextInt (20)));
    for (const auto phase : phases)
        ASSERT_EQ (PhaseWrap::aboveOne (phase), wrapByLoop (phase)) << phase;

    std::vector<std::pair<double, double>> positions { { 0.0, 10.0 }, { 9.999, 10.0 }, { 10.0, 10.0 }, { 25.5, 10.0 }, { 1.0e6 + 0.125, 3.0 } };
    for (int i = 0; i < 2000; ++i)
        positions.push_back ({ random.nextDouble() * 1.0e5, (double) (1 + random.nextInt (5000)) });
    for (const auto& [position, length] : positions)
        ASSERT_EQ (PhaseWrap::intoLoop (position, length), loopByLoop (position, length)) << position << " in " << length;

    // Where the loop would never end: a whole number of cycles lands on 1, no number on 0.
    EXPECT_EQ (PhaseWrap::aboveOne (1.0e30f), 1.0f);
    EXPECT_EQ (PhaseWrap::aboveOne (infinity), 0.0f);
    EXPECT_EQ (PhaseWrap::aboveOne (notANumber), 0.0f);
    EXPECT_EQ (PhaseWrap::intoLoop (1.0e300, 7.0), std::fmod (1.0e300, 7.0));
    EXPECT_EQ (PhaseWrap::intoLoop (std::numeric_limits<double>::infinity(), 7.0), 0.0);
}
