// The six glitch engines, driven through processBlock with ramps and constants.
#include "AllocationCounter.h"
#include "GlitchTestFixture.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
constexpr int64_t testSeed = 4711;

// Keeps the compiler from folding an expected value at build time, where its math library may
// round differently from the one the engine calls at run time.
float opaque (float value)
{
    volatile float held = value;
    return held;
}
} // namespace

class GlitchEngine : public GlitchFixture
{
protected:
    void SetUp() override
    {
        GlitchFixture::SetUp();
        seed (testSeed);
    }

    void select (GlitchMode mode, float rate)
    {
        set (ParamSlot::mode, (float) mode);
        set (ParamSlot::rate, rate);
    }

    /** Fills the history ring with ramp samples, so that any slice reaches back into the ramp. */
    void warmUp() { run (65536); }

    /** Warms up, then requests a latched event; returns the clock of its first sample. */
    int64_t requestLatchedEvent()
    {
        p.modeLatched.store (true);
        warmUp();
        const auto start = clock;
        request();
        return start;
    }

    juce::Random reference { testSeed };
};

//==============================================================================
// Stutter

struct SliceCase
{
    float rate;
    int length;
};

class StutterSlice : public GlitchEngine, public ::testing::WithParamInterface<SliceCase> {};

TEST_P (StutterSlice, TakesOnePeriodOfTheLatestInputOldestFirst)
{
    select (GlitchMode::Stutter, GetParam().rate);
    warmUp();

    const auto start = clock;
    request();
    const auto out = run (1000);

    const auto n = GetParam().length;
    EXPECT_EQ (Access::sliceLength (p), n);
    for (int j = 0; j < 1000; ++j)
    {
        ASSERT_EQ (out.left[(size_t) j], ramp (start - n + 1 + j)) << j;
        ASSERT_EQ (out.right[(size_t) j], -ramp (start - n + 1 + j)) << j;
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, StutterSlice,
                          ::testing::Values (SliceCase { 10.0f, 4410 }, SliceCase { 5.0f, 8820 },
                                             SliceCase { 1.0f, 32768 }, SliceCase { 0.5f, 32768 },
                                             SliceCase { 0.3f, 32768 }));

struct RepeatCase
{
    float amount;
    int passes;
};

class StutterRepeats : public GlitchEngine, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P (StutterRepeats, PlaysTheSliceByAmountThenFollowsTheInput)
{
    constexpr int n = 4410;
    select (GlitchMode::Stutter, 10.0f);
    set (ParamSlot::amount, GetParam().amount);
    p.modeLatched.store (true); // keeps the event beyond its length of under one slice
    warmUp();

    const auto start = clock;
    request();
    const auto passes = GetParam().passes;
    const auto out = run ((passes + 1) * n);

    const auto at = [&] (int j) { return rampIndex (out.left[(size_t) j]); };
    EXPECT_EQ (at ((passes - 1) * n), start - n + 1) << "the last pass still plays the first slice";
    EXPECT_EQ (at (passes * n - 1), start);
    EXPECT_EQ (at (passes * n), start + (passes - 1) * n) << "refilled from the latest input";
    EXPECT_EQ (at ((passes + 1) * n - 1), start + passes * n - 1);
}

INSTANTIATE_TEST_SUITE_P (Amounts, StutterRepeats,
                          ::testing::Values (RepeatCase { 0.0f, 1 }, RepeatCase { 0.5f, 4 }, RepeatCase { 1.0f, 8 }));

TEST_F (GlitchEngine, StutterReversePlaysTheSliceFromItsLastSample)
{
    constexpr int n = 4410;
    select (GlitchMode::Stutter, 10.0f);
    set (ParamSlot::reverse, 1.0f);
    const auto start = requestLatchedEvent();
    const auto out = run (n + 1);
    for (int j = 0; j < n; ++j)
        ASSERT_EQ (out.left[(size_t) j], ramp (start - j)) << j;
    EXPECT_EQ (out.left[(size_t) n], ramp (start + n - 1)) << "the refilled slice plays from its end too";
}

class StutterRateChange : public GlitchEngine, public ::testing::WithParamInterface<bool> {};

TEST_P (StutterRateChange, RefillsAtOnceWhenTheSliceLengthChanges)
{
    const bool frozen = GetParam();
    select (GlitchMode::Stutter, 10.0f);
    warmUp();

    if (frozen)
        set (ParamSlot::freeze, 1.0f);
    else
        request();
    run (512);

    set (ParamSlot::rate, 5.0f);
    const auto change = clock;
    const auto out = run (2);
    EXPECT_EQ (Access::sliceLength (p), 8820);
    EXPECT_EQ (out.left[0], ramp (change - 8820 + 1));
    EXPECT_EQ (out.left[1], ramp (change - 8820 + 2));
}

INSTANTIATE_TEST_SUITE_P (Freeze, StutterRateChange, ::testing::Bool());

TEST_F (GlitchEngine, StutterFreezeStartsAFreshSliceAndRepeatsItWhileHeld)
{
    constexpr int n = 4410;
    select (GlitchMode::Stutter, 10.0f);
    set (ParamSlot::amount, 1.0f);
    warmUp();

    // An earlier event leaves a captured slice behind; the hold does not reuse it.
    request();
    run (20000);
    ASSERT_FALSE (Access::glitchActive (p));
    ASSERT_TRUE (Access::sliceCaptured (p));

    set (ParamSlot::freeze, 1.0f);
    const auto start = clock;
    const auto out = run (12 * n);
    for (int j = 0; j < 12 * n; ++j)
        ASSERT_EQ (out.left[(size_t) j], ramp (start - n + 1 + j % n)) << j;
    EXPECT_EQ (Access::sliceRepeats (p), 0);
}

TEST_F (GlitchEngine, StutterSliceOutlivesTheHistoryItWasTakenFrom)
{
    // A slice of 32768 samples, then another engine for longer than the history ring holds, then
    // Stutter again within the same latched event: the slice still plays what it captured.
    constexpr int n = 32768;
    select (GlitchMode::Stutter, 1.0f);
    set (ParamSlot::amount, 1.0f);
    const auto start = requestLatchedEvent();
    ASSERT_EQ (run (1).left[0], ramp (start - n + 1));

    set (ParamSlot::mode, (float) GlitchMode::Gate);
    run (70000);
    ASSERT_TRUE (Access::glitchActive (p));

    set (ParamSlot::mode, (float) GlitchMode::Stutter);
    const auto out = run (1000);
    for (int j = 0; j < 1000; ++j)
        ASSERT_EQ (out.left[(size_t) j], ramp (start - n + 2 + j)) << j;
}

//==============================================================================
// Crush, RingMod, Gate: the laws at amount 0 and 1

struct LawCase
{
    const char* name;
    GlitchMode mode;
    float amount;
    float input;
    int step; // engine step within a rate-1 event, started at the block
    float expected;
};

class EngineLaw : public GlitchEngine, public ::testing::WithParamInterface<LawCase> {};

TEST_P (EngineLaw, MapsTheInputByItsLawAtTheStep)
{
    const auto& c = GetParam();
    select (c.mode, 1.0f);
    set (ParamSlot::amount, c.amount);
    Access::ringPhase (p) = 0.7f; // the start action resets both phases
    Access::gatePhase (p) = 0.7f;

    request();
    const auto out = run (c.step + 1, constant (c.input));
    EXPECT_EQ (out.left[(size_t) c.step], c.expected);
    EXPECT_EQ (out.right[(size_t) c.step], -c.expected);
}

// Crush at amount 0: 32 levels, drive 1, scale 0.5; at amount 1: 2 levels, drive 6, scale 0.5 / sqrt 6.
// RingMod at rate 1: carrier step 220 / 44100 per sample. Gate at rate 1: 6 / 44100 per sample,
// so it is open for steps 0..3673 and closed from about 3675 to 7348.
INSTANTIATE_TEST_SUITE_P (
    AmountZeroAndOne, EngineLaw,
    ::testing::Values (
        LawCase { "crush0_tenth", GlitchMode::Crush, 0.0f, 0.1f, 0, 0.5f * std::tanh (opaque (3.0f / 32.0f)) },
        LawCase { "crush0_quarter", GlitchMode::Crush, 0.0f, 0.25f, 0, 0.5f * std::tanh (opaque (8.0f / 32.0f)) },
        LawCase { "crush0_halfStepUp", GlitchMode::Crush, 0.0f, 1.0f / 64.0f, 5, 0.5f * std::tanh (opaque (1.0f / 32.0f)) },
        LawCase { "crush0_belowHalfStep", GlitchMode::Crush, 0.0f, 0.015f, 0, 0.0f },
        LawCase { "crush1_up", GlitchMode::Crush, 1.0f, 0.25f, 0, 0.5f / std::sqrt (6.0f) * std::tanh (opaque (0.5f * 6.0f)) },
        LawCase { "crush1_down", GlitchMode::Crush, 1.0f, 0.2f, 0, 0.0f },
        LawCase { "crush1_full", GlitchMode::Crush, 1.0f, 0.8f, 0, 0.5f / std::sqrt (6.0f) * std::tanh (opaque (6.0f)) },
        LawCase { "ring0_passes", GlitchMode::RingMod, 0.0f, 0.375f, 100, 0.375f },
        LawCase { "ring0_clamps", GlitchMode::RingMod, 0.0f, 1.5f, 0, 1.0f },
        LawCase { "ring1_firstStep", GlitchMode::RingMod, 1.0f, 0.5f, 0, std::sin (opaque (220.0f / 44100.0f) * 6.2831855f) * 0.5f },
        LawCase { "gate0_passes", GlitchMode::Gate, 0.0f, 0.375f, 5000, 0.375f },
        LawCase { "gate1_open", GlitchMode::Gate, 1.0f, 0.375f, 3600, 0.375f },
        LawCase { "gate1_closed", GlitchMode::Gate, 1.0f, 0.375f, 3700, 0.0f },
        LawCase { "gate1_closedLate", GlitchMode::Gate, 1.0f, 0.375f, 7300, 0.0f },
        LawCase { "gate1_reopened", GlitchMode::Gate, 1.0f, 0.375f, 7400, 0.375f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Exact phase boundaries: at rate 0.1 the gate advances by 1.5 / 49152 = 2^-15 and the carrier by
// 40 / 40960 = 2^-10 per step, so both phases land exactly on 0.5 and on 1. The gate is open only
// below 0.5, and a phase wraps only above 1.
struct PhaseCase
{
    const char* name;
    GlitchMode mode;
    double sampleRate;
    int step;
    float expected;
};

class EnginePhaseBoundary : public GlitchEngine, public ::testing::WithParamInterface<PhaseCase> {};

TEST_P (EnginePhaseBoundary, OpensAndWrapsOnlyPastTheBoundary)
{
    const auto& c = GetParam();
    p.prepareToPlay (c.sampleRate, 512);
    select (c.mode, 0.1f);
    set (ParamSlot::amount, 1.0f);
    p.modeLatched.store (true); // the steps lie beyond any single event's length

    request();
    const auto out = run (c.step + 1, constant (c.mode == GlitchMode::Gate ? 0.375f : 0.5f));
    EXPECT_EQ (out.left[(size_t) c.step], c.expected);
    EXPECT_EQ (out.right[(size_t) c.step], -c.expected);
}

INSTANTIATE_TEST_SUITE_P (
    ExactPhases, EnginePhaseBoundary,
    ::testing::Values (
        PhaseCase { "gate_belowHalfOpen", GlitchMode::Gate, 49152.0, 16382, 0.375f },
        PhaseCase { "gate_atHalfClosed", GlitchMode::Gate, 49152.0, 16383, 0.0f },
        PhaseCase { "gate_atOneStaysClosed", GlitchMode::Gate, 49152.0, 32767, 0.0f },
        PhaseCase { "gate_aboveOneWrapsOpen", GlitchMode::Gate, 49152.0, 32768, 0.375f },
        PhaseCase { "ring_atOneDoesNotWrap", GlitchMode::RingMod, 40960.0, 1023, std::sin (opaque (1.0f) * 6.2831855f) * 0.5f },
        PhaseCase { "ring_aboveOneWraps", GlitchMode::RingMod, 40960.0, 1024, std::sin (opaque (0x1p-10f) * 6.2831855f) * 0.5f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
// Stretch

TEST_F (GlitchEngine, StretchWithoutLatchOrFreezeLeavesTheAudioUnchanged)
{
    select (GlitchMode::Stretch, 10.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    emptyBlock (midi);
    ASSERT_TRUE (Access::glitchActive (p));

    const auto start = clock;
    const auto out = run (2 * 44100);
    for (int j = 0; j < 2 * 44100; ++j)
        ASSERT_EQ (out.left[(size_t) j], ramp (start + j)) << j;
    EXPECT_FALSE (Access::glitchActive (p));
    EXPECT_FALSE (Access::stretchCaptured (p));
}

struct StretchCase
{
    float rate;
    float nominalSpeed;
};

class StretchLatched : public GlitchEngine, public ::testing::WithParamInterface<StretchCase> {};

TEST_P (StretchLatched, CapturesOnePointTwoSecondsThenPlaysAtTheRateSpeed)
{
    constexpr int captured = 52920;
    select (GlitchMode::Stretch, GetParam().rate);
    p.modeLatched.store (true);

    const auto start = clock;
    request();
    const auto out = run (captured + 5000);
    EXPECT_EQ (Access::stretchLength (p), captured);

    for (int j = 0; j < captured; ++j)
        ASSERT_EQ (out.left[(size_t) j], ramp (start + j)) << j;

    // Positions accumulate in single precision; the index is the truncated position.
    const auto speed = GetParam().rate / 10.0f * 0.95f + 0.05f;
    EXPECT_NEAR (speed, GetParam().nominalSpeed, 1.0e-7f);
    float position = 0.0f;
    for (int m = 0; m < 5000; ++m)
    {
        ASSERT_EQ (out.left[(size_t) (captured + m)], ramp (start + (int) position)) << m;
        position += speed;
    }
}

INSTANTIATE_TEST_SUITE_P (Speeds, StretchLatched,
                          ::testing::Values (StretchCase { 10.0f, 1.0f }, StretchCase { 0.1f, 0.0595f }));

TEST_F (GlitchEngine, StretchLatchRestartsPlaybackEveryTenSeconds)
{
    constexpr int captured = 52920;
    select (GlitchMode::Stretch, 10.0f);
    p.modeLatched.store (true);

    const auto start = clock;
    request();
    emptyBlock();
    const auto firstLength = (int) std::ceil (Access::glitchRemaining (p));
    const auto rearm = firstLength + 441000; // the step at which the second count runs out

    const auto out = run (rearm + 10);
    EXPECT_EQ (out.left[(size_t) (rearm - 1)], ramp (start + (rearm - 1 - captured) % captured));
    EXPECT_EQ (out.left[(size_t) rearm], ramp (start));
    EXPECT_EQ (out.left[(size_t) (rearm + 9)], ramp (start + 9));
}

TEST_F (GlitchEngine, FrozenStretchAfterARestartCapturesAfresh)
{
    constexpr int captured = 52920;
    select (GlitchMode::Stretch, 10.0f);
    p.modeLatched.store (true);
    request();
    run (captured + 1000);
    ASSERT_TRUE (Access::stretchCaptured (p));

    p.modeLatched.store (false);
    p.prepareToPlay (sampleRate, 512);
    set (ParamSlot::freeze, 1.0f);

    // A fresh capture passes the input through while it records, then plays what it recorded.
    const auto start = clock;
    const auto out = run (captured + 100);
    EXPECT_TRUE (Access::stretchCaptured (p));
    for (int j = 0; j < captured; ++j)
        ASSERT_EQ (out.left[(size_t) j], ramp (start + j)) << j;
    for (int m = 0; m < 100; ++m)
        ASSERT_EQ (out.left[(size_t) (captured + m)], ramp (start + m)) << m;
}

TEST_F (GlitchEngine, FrozenStretchKeepsPlayingFarIntoALongHold)
{
    constexpr int captured = 52920;
    select (GlitchMode::Stretch, 10.0f);
    set (ParamSlot::freeze, 1.0f);

    const auto start = clock;
    request();
    run (captured);
    ASSERT_TRUE (Access::stretchCaptured (p));

    // Past 2^24 a float position would no longer move by 1; playback must go on regardless.
    constexpr int64_t far = 16777000;
    Access::stretchReadPos (p) = (float) far;
    const auto out = run (1000);
    for (int m = 0; m < 1000; ++m)
        ASSERT_EQ (out.left[(size_t) m], ramp (start + (far + m) % captured)) << m;
}

//==============================================================================
// Scatter

TEST_F (GlitchEngine, ScatterAtRateTenAmountOneFlipsEverySampleForFortyMilliseconds)
{
    constexpr float x = 0x1p-10f;
    select (GlitchMode::Scatter, 10.0f);
    set (ParamSlot::amount, 1.0f);

    request();
    const auto out = run (3000, constant (x));

    reference.nextFloat(); // the event's length
    for (int j = 0; j < 1764; ++j)
    {
        // Interval 2: every second step first draws a gain of 1 to 6.
        auto expected = x;
        if ((j + 1) % 2 == 0)
            expected = (reference.nextFloat() * 1.0f * 5.0f + 1.0f) * x;
        reference.nextFloat(); // the flip test, 1.5 > u
        ASSERT_EQ (out.left[(size_t) j], -expected) << j;
    }
    for (int j = 1764; j < 3000; ++j)
        ASSERT_EQ (out.left[(size_t) j], x) << j;
    EXPECT_EQ (Access::scatterCounter (p), 1764);
}

TEST_F (GlitchEngine, ScatterDrawsAfterTheRandomTriggerAndTheLength)
{
    // A synced rate of 53333 Hz: the random trigger fires on every idle sample, every event is
    // held to 352.8 samples, the gain is drawn every sample and every sample flips.
    constexpr float x = 0x1p-10f;
    set (ParamSlot::mode, (float) GlitchMode::Scatter);
    set (ParamSlot::amount, 1.0f);
    set (ParamSlot::autoTrigger, 1.0f);
    syncRate (400000.0);

    const auto out = run (1000, constant (x));
    for (int j = 0; j < 1000; ++j)
    {
        if (j % 353 == 0)
        {
            reference.nextFloat(); // the trigger test
            reference.nextFloat(); // the length
        }
        const auto gain = reference.nextFloat() * 1.0f * 5.0f + 1.0f;
        reference.nextFloat(); // the flip
        ASSERT_EQ (out.left[(size_t) j], -(gain * x)) << j;
    }
}

TEST_F (GlitchEngine, ScatterGainSpikesClampToFullScale)
{
    select (GlitchMode::Scatter, 10.0f);
    set (ParamSlot::amount, 1.0f);
    request();
    const auto out = run (1764, constant (0.9f));
    for (auto s : out.left)
        ASSERT_LE (std::abs (s), 1.0f);
    EXPECT_NE (std::find (out.left.begin(), out.left.end(), -1.0f), out.left.end());
}

TEST_F (GlitchEngine, ScatterCounterWrapsFromTheLargestIntToZero)
{
    constexpr float x = 0x1p-10f;
    set (ParamSlot::mode, (float) GlitchMode::Scatter);
    set (ParamSlot::amount, 1.0f);
    set (ParamSlot::rate, 1.0f); // interval 20, flip chance 0.15
    set (ParamSlot::freeze, 1.0f);
    Access::scatterCounter (p) = INT_MAX - 2;

    const auto out = run (4, constant (x));
    EXPECT_EQ (Access::scatterCounter (p), 1);

    // Counts INT_MAX - 1, INT_MAX, 0, 1: only 0 is a multiple of 20 and draws a gain.
    for (int j = 0; j < 4; ++j)
    {
        auto expected = x;
        if (j == 2)
            expected = (reference.nextFloat() * 1.0f * 5.0f + 1.0f) * x;
        if (1.0f * 0.15f * 1.0f > reference.nextFloat())
            expected = -expected;
        EXPECT_EQ (out.left[(size_t) j], expected) << j;
    }
}

//==============================================================================
// Real-time safety

class EngineAllocation : public GlitchEngine, public ::testing::WithParamInterface<int> {};

TEST_P (EngineAllocation, ProcessBlockAllocatesNothingWhileAnEngineRuns)
{
    set (ParamSlot::mode, (float) GetParam());
    set (ParamSlot::amount, 0.7f);
    set (ParamSlot::rate, 10.0f);
    set (ParamSlot::freeze, 1.0f);
    request();

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    auto countBlocks = [&] (int blocks) {
        AllocationCounter counter;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 512; ++i)
            {
                buffer.setSample (0, i, ramp (b * 512 + i));
                buffer.setSample (1, i, -ramp (b * 512 + i));
            }
            p.processBlock (buffer, midi);
        }
        return counter.count();
    };

    EXPECT_EQ (countBlocks (120), 0u); // Stretch: the whole capture and playback after it
    set (ParamSlot::rate, 5.0f);
    EXPECT_EQ (countBlocks (4), 0u); // Stutter: a refill at the new slice length
}

INSTANTIATE_TEST_SUITE_P (Modes, EngineAllocation, ::testing::Range (0, 6));
