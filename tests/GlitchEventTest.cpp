// Glitch events: their length, the request, freeze and latch transitions, the random trigger and
// the use of the shared random generator.
#include "GlitchTestFixture.h"

#include <climits>
#include <cmath>

namespace
{
// Seeds both the processor's generator, through seed() in SetUp, and the fixture's reference
// generator, so the two produce the same sequence of draws.
constexpr int64_t testSeed = 20261217;

// Counts samples that differ exactly from value. With crush at amount 0 every active sample moves
// a held constant, so the count equals the number of engine steps.
int countNotEqual (const std::vector<float>& samples, float value)
{
    int count = 0;
    for (auto s : samples)
        count += s != value ? 1 : 0;
    return count;
}

// Crush at amount 0 maps a constant 0.5 to 0.5 * tanh (0.5), so every engine step shows.
constexpr float held = 0.5f;
} // namespace

// Fixes crush at amount 0 and a known seed. Tests then predict each processor draw by taking the
// matching draw from reference.
class GlitchEvent : public GlitchFixture
{
protected:
    void SetUp() override
    {
        GlitchFixture::SetUp();
        seed (testSeed);
        set (ParamSlot::mode, (float) GlitchMode::Crush);
        set (ParamSlot::amount, 0.0f);
    }

    // Each nextFloat here, including the one inside drawnLength, must pair with exactly one draw
    // in the processor. Calling drawnLength twice therefore predicts two successive events, not
    // the same one.
    juce::Random reference { testSeed };

    /** The next event's length from the reference generator: 0.45 to 0.75 periods, held
        to 8..300 ms. */
    float drawnLength (float rate)
    {
        // A period is sr / rate samples. At sr 44100 and rate 10 the period is 4410, so lengths
        // run from 1984.5 to 3307.5. At rate 1 they run from 19845 to 33075, which the upper clamp
        // cuts to 13230.
        const auto length = (reference.nextFloat() * 0.3f + 0.45f) * (sr / rate);
        // The lower clamp is tested first, so a length under 8 ms never reaches std::min. For
        // example, at 1000 Hz the length is at most 33.075 and becomes 352.8.
        return length < sr * 0.008f ? sr * 0.008f : std::min (sr * 0.3f, length);
    }
};

//==============================================================================
struct LengthCase
{
    // Used by the name generator lambda as the readable suffix of each instantiated test.
    const char* name;
    float rate;
    double syncedBpm; // 0: the rate control acts
};

class GlitchEventLength : public GlitchEvent, public ::testing::WithParamInterface<LengthCase> {};

TEST_P (GlitchEventLength, DrawsItsLengthAtTheBlockStartAndRunsItsEngineOnCeilOfIt)
{
    const auto& c = GetParam();
    set (ParamSlot::rate, c.rate);
    if (c.syncedBpm > 0.0)
        syncRate (c.syncedBpm);

    // The request is taken at the start of the next block, so an empty block is enough to draw the
    // length without running any engine step.
    request();
    emptyBlock();

    // A synced rate is bpm / 60 * 8. For example, 7500 bpm gives 1000 Hz.
    const auto effectiveRate = c.syncedBpm > 0.0 ? (float) c.syncedBpm / 60.0f * 8.0f : c.rate;
    const auto expected = drawnLength (effectiveRate);

    EXPECT_TRUE (Access::glitchActive (p));
    EXPECT_EQ (Access::glitchRemaining (p), expected);
    // 352.8 is 8 ms at 44100. 13230.001 allows for 0.3 * 44100 rounding up in single precision.
    EXPECT_GE (expected, 352.8f);
    EXPECT_LE (expected, 13230.001f);

    // 20000 samples outlast the longest event of 13231 steps. A fractional remainder still costs a
    // whole step, hence the ceil.
    const auto out = run (20000, constant (held));
    EXPECT_EQ (countNotEqual (out.left, held), (int) std::ceil (expected));
    EXPECT_FALSE (Access::glitchActive (p));
}

INSTANTIATE_TEST_SUITE_P (Rates, GlitchEventLength,
                          ::testing::Values (LengthCase { "rate0_1", 0.1f, 0.0 },
                                             LengthCase { "rate1", 1.0f, 0.0 },
                                             LengthCase { "rate10", 10.0f, 0.0 },
                                             LengthCase { "synced1000", 1.0f, 7500.0 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// At rates 0.1 and 1 even the shortest draw, 0.45 of a period, exceeds 300 ms. So every draw is
// clamped whatever the generator returns.
TEST_F (GlitchEvent, LengthsAtTheClampsAreThreeHundredAndEightMilliseconds)
{
    // 0.3 * 44100 rounds up to 13230.000977 in single precision, so such an event runs 13231 steps.
    for (const auto rate : { 0.1f, 1.0f })
    {
        set (ParamSlot::rate, rate);
        request();
        emptyBlock();
        EXPECT_EQ (Access::glitchRemaining (p), 13230.000977f) << rate;
    }

    // 7500 bpm gives 1000 Hz, and the draw clamps up to 8 ms. 352.800018 then takes ceil, 353
    // engine steps.
    syncRate (7500.0);
    request();
    emptyBlock();
    EXPECT_EQ (Access::glitchRemaining (p), 352.800018f);
    EXPECT_EQ (countNotEqual (run (1000, constant (held)).left, held), 353);
}

// Fifty successive draws at rate 10 stay between 0.45 and 0.75 of the 4410-sample period, inside
// both clamps.
TEST_F (GlitchEvent, RateTenDrawsBetweenTheQuarterPeriods)
{
    set (ParamSlot::rate, 10.0f);
    for (int i = 0; i < 50; ++i)
    {
        request();
        emptyBlock();
        EXPECT_GE (Access::glitchRemaining (p), 1984.5f);
        EXPECT_LE (Access::glitchRemaining (p), 3307.5f);
    }
}

//==============================================================================
TEST_F (GlitchEvent, TwoRequestsInOneBlockStartOneEventWithOneDraw)
{
    set (ParamSlot::rate, 10.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (16, 64, (juce::uint8) 90), 0);
    // Two note-ons at offset 0, on channels 1 and 16, land in the same block and start a single
    // event.
    emptyBlock (midi);

    EXPECT_EQ (Access::glitchRemaining (p), drawnLength (10.0f));
    // Comparing the processor's next draw with the reference's second draw proves that exactly one
    // draw was used.
    EXPECT_EQ (Access::random (p).nextFloat(), reference.nextFloat());
    EXPECT_FALSE (p.triggerRequested.load());
}

// The 8192 samples played first fill the history before the request, so the stutter engine can
// capture a slice.
TEST_F (GlitchEvent, ARequestRestartsARunningEventWithANewLengthAndStartAction)
{
    set (ParamSlot::mode, (float) GlitchMode::Stutter);
    set (ParamSlot::rate, 10.0f);
    run (8192);
    request();
    run (1000);
    ASSERT_TRUE (Access::glitchActive (p));
    ASSERT_TRUE (Access::sliceCaptured (p));
    // The remaining count falls by one per processed sample.
    EXPECT_EQ (Access::glitchRemaining (p), drawnLength (10.0f) - 1000.0f);

    request();
    emptyBlock();
    // This drawnLength call takes the reference's second draw, the one the restart consumed. The
    // restart also clears the captured slice so the start action runs again.
    EXPECT_EQ (Access::glitchRemaining (p), drawnLength (10.0f));
    EXPECT_FALSE (Access::sliceCaptured (p));

    // The fresh slice ends with the sample of the restart.
    const auto restart = clock;
    const auto out = run (1);
    // The slice is 4410 samples, one period at rate 10, ending at the restart sample. Its first
    // sample is therefore the ramp value at restart - 4409.
    EXPECT_EQ (out.left[0], ramp (restart - 4410 + 1));
}

// At rate 5 a length is 3969 to 6615 samples, inside both clamps. The 20000 samples after each
// check end the event before the next mode is requested.
TEST_F (GlitchEvent, EachRequestedEventDrawsOnceAndNothingElseDraws)
{
    set (ParamSlot::rate, 5.0f);
    const GlitchMode modes[] { GlitchMode::Stutter, GlitchMode::Crush, GlitchMode::RingMod,
                               GlitchMode::Gate, GlitchMode::Stretch };

    for (auto mode : modes)
    {
        set (ParamSlot::mode, (float) mode);
        request();
        run (700);
        EXPECT_EQ (Access::glitchRemaining (p), drawnLength (5.0f) - 700.0f) << (int) mode;
        run (20000);
    }

    // A freeze hold draws nothing, nor does the re-arming of a latched event.
    set (ParamSlot::freeze, 1.0f);
    run (3000);
    set (ParamSlot::freeze, 0.0f);
    p.modeLatched.store (true);
    request();
    run (12000);
    // The latched event runs its ceil(length) steps, re-arms to 441000, which is ten seconds at
    // 44100, and counts down the rest. For a length of 5000 steps that leaves 441000 - 7000.
    EXPECT_EQ (Access::glitchRemaining (p), 441000.0f - (float) (12000 - (int) std::ceil (drawnLength (5.0f))));

    // Six draws came before this: five modes and the latched request. The seventh must match.
    EXPECT_EQ (Access::random (p).nextFloat(), reference.nextFloat());
}

//==============================================================================
TEST_F (GlitchEvent, FreezeHoldsFromTheFirstSampleOfItsBlockUntilTheFirstSampleWithoutIt)
{
    // Without an event, crush leaves the constant untouched.
    EXPECT_EQ (countNotEqual (run (512, constant (held)).left, held), 0);

    // Every sample of the block in which freeze is set is processed.
    set (ParamSlot::freeze, 1.0f);
    EXPECT_EQ (countNotEqual (run (2048, constant (held)).left, held), 2048);
    EXPECT_TRUE (Access::glitchActive (p));
    // A hold sets the count to 9999 seconds instead of drawing a length.
    EXPECT_EQ (Access::glitchRemaining (p), 9999.0f * sr);

    // The first block without freeze ends the hold at its first sample and zeroes the count.
    set (ParamSlot::freeze, 0.0f);
    EXPECT_EQ (countNotEqual (run (512, constant (held)).left, held), 0);
    EXPECT_FALSE (Access::glitchActive (p));
    EXPECT_EQ (Access::glitchRemaining (p), 0.0f);

    // Starting a hold draws nothing.
    EXPECT_EQ (Access::random (p).nextFloat(), reference.nextFloat());
}

// Runs the freeze test with the latch both off and on.
class GlitchFreezeWithLatch : public GlitchEvent, public ::testing::WithParamInterface<bool> {};

TEST_P (GlitchFreezeWithLatch, FreezeKeepsARequestedEventBeyondItsLength)
{
    // Freeze outranks the latch when the count runs out: the hold length, not ten seconds.
    p.modeLatched.store (GetParam());
    set (ParamSlot::freeze, 1.0f);
    request();
    emptyBlock();
    const auto length = drawnLength (1.0f);
    EXPECT_EQ (Access::glitchRemaining (p), length);

    // After exactly ceil(length) steps the drawn count is spent. Freeze then replaces it with the
    // hold length, even with the latch set.
    const auto steps = (int) std::ceil (length);
    run (steps);
    EXPECT_TRUE (Access::glitchActive (p));
    EXPECT_EQ (Access::glitchRemaining (p), 9999.0f * sr);
}

INSTANTIATE_TEST_SUITE_P (Latch, GlitchFreezeWithLatch, ::testing::Bool());

TEST_F (GlitchEvent, LatchRearmsEveryTenSeconds)
{
    p.modeLatched.store (true);
    request();
    emptyBlock();
    const auto steps = (int) std::ceil (drawnLength (1.0f));

    auto out = run (steps, constant (held));
    EXPECT_EQ (countNotEqual (out.left, held), steps);
    EXPECT_TRUE (Access::glitchActive (p));
    // The latch replaced the spent count with ten seconds, and every step still ran the engine.
    EXPECT_EQ (Access::glitchRemaining (p), 441000.0f);

    // A full ten-second run ends exactly at zero and re-arms to 441000 again.
    out = run (441000, constant (held));
    EXPECT_EQ (countNotEqual (out.left, held), 441000);
    EXPECT_EQ (Access::glitchRemaining (p), 441000.0f);
}

// remaining is written into the running event before the latch is released. stepsLeft is the
// number of engine steps expected afterwards.
struct LatchOffCase
{
    float remaining;
    int stepsLeft;
};

class GlitchLatchOff : public GlitchEvent, public ::testing::WithParamInterface<LatchOffCase> {};

// 44101 is over one second at 44100, so releasing ends the event at once. 44100 runs to zero, and
// 300.5 runs ceil, 301 steps.
TEST_P (GlitchLatchOff, EndsAtOnceOnlyWithMoreThanOneSecondLeft)
{
    p.modeLatched.store (true);
    request();
    run (512, constant (held));
    Access::glitchRemaining (p) = GetParam().remaining;

    p.modeLatched.store (false);
    // 50000 samples outlast the longest case of 44100 steps.
    const auto out = run (50000, constant (held));
    EXPECT_EQ (countNotEqual (out.left, held), GetParam().stepsLeft);
    EXPECT_FALSE (Access::glitchActive (p));
}

INSTANTIATE_TEST_SUITE_P (OneSecondRule, GlitchLatchOff,
                          ::testing::Values (LatchOffCase { 44101.0f, 0 },
                                             LatchOffCase { 44100.0f, 44100 },
                                             LatchOffCase { 300.5f, 301 }));

//==============================================================================
TEST_F (GlitchEvent, PrepareEndsTheEventAndKeepsRequestsLatchAndEngineState)
{
    // Every field is set to a non-default value, so the test can tell which ones prepareToPlay
    // resets and which it leaves alone.
    Access::glitchActive (p) = true;
    Access::glitchRemaining (p) = 500.0f;
    Access::historyWritePos (p) = 123;
    Access::sliceCaptured (p) = true;
    Access::sliceLength (p) = 4410;
    Access::slicePos (p) = 17;
    Access::sliceRepeats (p) = 2;
    Access::ringPhase (p) = 0.25f;
    Access::gatePhase (p) = 0.75f;
    Access::stretchLength (p) = 52920;
    Access::stretchWritePos (p) = 100;
    Access::stretchCaptured (p) = true;
    Access::stretchReadPos (p) = 12.5f;
    Access::scatterCounter (p) = 99;
    p.triggerRequested.store (true);
    p.modeLatched.store (true);

    // Only the event, its count, the history write position and the slice and stretch captures are
    // reset. Phases, lengths, read positions, the request and latch flags and the generator are
    // kept.
    p.prepareToPlay (48000.0, 256);

    EXPECT_FALSE (Access::glitchActive (p));
    EXPECT_EQ (Access::glitchRemaining (p), 0.0f);
    EXPECT_EQ (Access::historyWritePos (p), 0);
    EXPECT_FALSE (Access::sliceCaptured (p));
    // The stretch ring is cleared with the others, so its capture starts over.
    EXPECT_EQ (Access::stretchWritePos (p), 0);
    EXPECT_FALSE (Access::stretchCaptured (p));

    EXPECT_EQ (Access::sliceLength (p), 4410);
    EXPECT_EQ (Access::slicePos (p), 17);
    EXPECT_EQ (Access::sliceRepeats (p), 2);
    EXPECT_EQ (Access::ringPhase (p), 0.25f);
    EXPECT_EQ (Access::gatePhase (p), 0.75f);
    EXPECT_EQ (Access::stretchLength (p), 52920);
    EXPECT_EQ (Access::stretchReadPos (p), 12.5f);
    EXPECT_EQ (Access::scatterCounter (p), 99);
    EXPECT_TRUE (p.triggerRequested.load());
    EXPECT_TRUE (p.modeLatched.load());
    EXPECT_EQ (Access::random (p).nextFloat(), reference.nextFloat());
}

//==============================================================================
struct SilentTriggerCase
{
    // name labels the instantiation. autoTrigger, inhibit and amount are written to their
    // parameters.
    const char* name;
    float autoTrigger, inhibit, amount;
};

class GlitchRandomTriggerSilent : public GlitchEvent, public ::testing::WithParamInterface<SilentTriggerCase> {};

TEST_P (GlitchRandomTriggerSilent, NeverFiresAndNeverDraws)
{
    const auto& c = GetParam();
    set (ParamSlot::autoTrigger, c.autoTrigger);
    set (ParamSlot::autoTriggerInhibit, c.inhibit);
    set (ParamSlot::amount, c.amount);
    set (ParamSlot::rate, 10.0f);

    // Five seconds of a constant 0.25 would show any event. The following draw check shows that no
    // trigger test drew either. The atThreshold case shows that an autoTrigger of 0.5 does not
    // fire.
    const auto out = run (5 * 44100, constant (0.25f));
    EXPECT_EQ (countNotEqual (out.left, 0.25f), 0);
    EXPECT_EQ (Access::random (p).nextFloat(), reference.nextFloat());
}

INSTANTIATE_TEST_SUITE_P (Switches, GlitchRandomTriggerSilent,
                          ::testing::Values (SilentTriggerCase { "off", 0.0f, 0.0f, 1.0f },
                                             SilentTriggerCase { "amountZero", 1.0f, 0.0f, 0.0f },
                                             SilentTriggerCase { "inhibited", 1.0f, 1.0f, 1.0f },
                                             SilentTriggerCase { "atThreshold", 0.5f, 0.0f, 1.0f }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (GlitchEvent, RandomTriggerStartsAmountTimesRateEventsPerIdleSecond)
{
    set (ParamSlot::autoTrigger, 1.0f);
    set (ParamSlot::amount, 1.0f);
    set (ParamSlot::rate, 10.0f);

    // One-sample blocks expose the state at every sample.
    int64_t idleSamples = 0;
    // Counts only samples that began idle, since an event can start only on an idle sample.
    int events = 0;
    juce::AudioBuffer<float> buffer (2, 1);
    juce::MidiBuffer midi;
    for (int i = 0; i < 40 * 44100; ++i)
    {
        const bool wasActive = Access::glitchActive (p);
        buffer.clear();
        p.processBlock (buffer, midi);
        if (! wasActive)
        {
            ++idleSamples;
            events += Access::glitchActive (p) ? 1 : 0;
        }
    }

    // The chance per idle sample is amount * rate / sr, here 10 / 44100, so about ten starts are
    // expected per idle second. More than 150 starts keeps the estimate from resting on a handful.
    const auto perIdleSecond = events / ((double) idleSamples / sampleRate);
    EXPECT_GT (events, 150);
    EXPECT_NEAR (perIdleSecond, 10.0, 2.0);
}

TEST_F (GlitchEvent, RandomTriggerDrawsItsTestThenTheLengthOfWhatItStarts)
{
    set (ParamSlot::autoTrigger, 1.0f);
    set (ParamSlot::amount, 1.0f);
    set (ParamSlot::rate, 10.0f);

    // A seed whose first draw passes the test (10 / 44100) fires at the first sample; the length
    // then comes from the second draw.
    const auto chance = 10.0f * 1.0f / sr;
    int64_t firing = 1;
    // Searches upward from seed 1 for the first seed whose first draw falls below the chance.
    while (! (chance > juce::Random (firing).nextFloat()))
        ++firing;

    seed (firing);
    reference.setSeed (firing);
    // Skips the reference past the trigger test, so drawnLength reads the length draw. The -1
    // accounts for the one processed sample.
    reference.nextFloat();

    run (1, constant (held));
    EXPECT_TRUE (Access::glitchActive (p));
    EXPECT_EQ (Access::glitchRemaining (p), drawnLength (10.0f) - 1.0f);
}

TEST_F (GlitchEvent, RandomTriggerCanStartAnEventInTheSampleThatEndsAHold)
{
    // A synced rate of 53333 Hz makes the trigger test pass on every idle sample.
    set (ParamSlot::amount, 1.0f);
    // 400000 bpm synced is 400000 / 60 * 8, about 53333 Hz. That is above sr, so the chance
    // exceeds 1, and the period is under one sample, so the length clamps to 8 ms.
    set (ParamSlot::autoTrigger, 1.0f);
    syncRate (400000.0);

    // The hold starts before the trigger test, so the test never runs while it lasts.
    set (ParamSlot::freeze, 1.0f);
    run (100, constant (held));
    ASSERT_TRUE (Access::glitchActive (p));
    EXPECT_EQ (Access::random (p).nextFloat(), reference.nextFloat());

    // Releasing freeze ends the hold at the first sample, and the trigger restarts at once:
    // the engine runs on that very sample.
    set (ParamSlot::freeze, 0.0f);
    const auto out = run (1, constant (held));
    EXPECT_NE (out.left[0], held);
    EXPECT_TRUE (Access::glitchActive (p));
    // sr * 0.008 is 352.8, minus the one sample already processed.
    EXPECT_EQ (Access::glitchRemaining (p), sr * 0.008f - 1.0f);

    reference.nextFloat(); // the trigger test
    reference.nextFloat(); // the new event's length
    EXPECT_EQ (Access::random (p).nextFloat(), reference.nextFloat());
}

TEST_F (GlitchEvent, ModeChangeSwitchesEnginesWithoutTheNewStartAction)
{
    set (ParamSlot::rate, 1.0f);
    set (ParamSlot::amount, 1.0f);
    // Set before any gate processing, so the test can see whether switching the mode resets the
    // phase.
    Access::gatePhase (p) = 0.6f;
    request();
    run (512, constant (held));

    set (ParamSlot::mode, (float) GlitchMode::Gate);
    const auto out = run (1, constant (held));
    // The phase is still 0.6 after 512 crush samples because only the active engine advances. The
    // one gate sample then moves it by 6 / sr.
    EXPECT_EQ (out.left[0], 0.0f); // the stale phase is past the half: closed
    EXPECT_EQ (Access::gatePhase (p), 0.6f + 6.0f / sr);
}
