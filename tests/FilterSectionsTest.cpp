/*
 * Checks the biquad designs of the processor's four spatial-band peak filters and its left/right
 * meta filter by exact comparison with reference designs. The references are built with JUCE's IIR
 * coefficient factories and divided by a0, the form the filters hold. Parameters reach the
 * processor in one of two ways: written straight into paramValues and followed by a direct
 * updateSpatialBands or updateMetaFilter call, or set through the harness and followed by a
 * processed block. The preparation tests check that updates are ignored while unprepared, and that
 * prepareToPlay sets the rate and builds both designs. They also check that it clears the listed
 * runtime state, keeps parameters and host-side flags, and leaves a re-prepared processor matching
 * a fresh one.
 */
#include "ProcessorHarness.h"
#include "TorvaneProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Access = TorvaneProcessorTestAccess;
using Designs = juce::dsp::IIR::ArrayCoefficients<double>;

namespace
{
std::vector<double> coefficientsOf (const Biquad& filter)
{
    // Copied into a vector so EXPECT_EQ compares every coefficient exactly and prints both sides
    // on a mismatch.
    return { filter.coefficients.begin(), filter.coefficients.end() };
}

/** A design as the filter stores it: divided by a0. */
std::vector<double> stored (const std::array<double, 6>& d)
{
    // JUCE's array order is b0, b1, b2, a0, a1, a2, so index 3 is a0; dividing by it and dropping
    // it leaves the five values {b0, b1, b2, a1, a2} / a0.
    return { d[0] / d[3], d[1] / d[3], d[2] / d[3], d[4] / d[3], d[5] / d[3] };
}

/** The gain is worked out in single precision, as the block does; the design in double. */
std::vector<double> peak (double rate, float frequency, float gainDb)
{
    // The comparisons are exact, so the dB-to-linear step 10^(dB/20) must round exactly as the
    // processor does; 12 dB gives about 3.98. Q is fixed at 1.
    return stored (Designs::makePeakFilter (rate, frequency, 1.0, std::pow (10.0f, gainDb * 0.05f)));
}

enum class Kind { LowPass, HighPass, BandPass };

// Builds the reference meta design for the given shape, rate, cutoff and Q, in the same
// a0-normalised form.
std::vector<double> meta (Kind kind, double rate, float frequency, float q)
{
    switch (kind)
    {
        case Kind::LowPass:  return stored (Designs::makeLowPass (rate, frequency, q));
        case Kind::HighPass: return stored (Designs::makeHighPass (rate, frequency, q));
        case Kind::BandPass: return stored (Designs::makeBandPass (rate, frequency, q));
    }
    // Reached only by a Kind value outside the three cases; an empty vector never equals a
    // five-coefficient design.
    return {};
}

// Stores straight into the slot's atomic, so no block runs; the test must call the update method
// itself.
void writeSlot (TorvaneProcessor& p, int slot, float value) { p.paramValues[(size_t) slot].store (value); }

// The left and right filters must always carry the identical design.
void expectMetaDesign (TorvaneProcessor& p, const std::vector<double>& expected)
{
    EXPECT_EQ (coefficientsOf (Access::metaFilterL (p)), expected);
    EXPECT_EQ (coefficientsOf (Access::metaFilterR (p)), expected);
}
} // namespace

//==============================================================================
TEST (SpatialBands, WidthSetsThePeakGainAndBothAreClamped)
{
    // designFrequency and gainDb are the expected results after clamping. Frequency is held to
    // 20..20000 Hz. Width is held to 0..1 and maps to (width - 0.5) * 24 dB, so -1 gives -12 dB, 2
    // gives +12 dB and 0.25 gives -6 dB.
    struct Case { float frequency, width, designFrequency, gainDb; };
    const Case cases[] {
        { 200.0f, 0.5f, 200.0f, 0.0f },
        { 800.0f, 0.0f, 800.0f, -12.0f },
        { 3000.0f, 1.0f, 3000.0f, 12.0f },
        { 8000.0f, -1.0f, 8000.0f, -12.0f },
        { 1000.0f, 2.0f, 1000.0f, 12.0f },
        { 5.0f, 0.25f, 20.0f, -6.0f },
        { 50000.0f, 0.75f, 20000.0f, 6.0f },
    };

    ProcessorHarness harness;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.frequency << " Hz, width " << c.width);
        // Every band gets the same values, so each band is checked against the same law.
        for (int band = 0; band < 4; ++band)
        {
            writeSlot (*harness, ParamSlot::sfreq1 + band, c.frequency);
            writeSlot (*harness, ParamSlot::swid1 + band, c.width);
        }
        harness->updateSpatialBands();
        for (int band = 0; band < 4; ++band)
            EXPECT_EQ (coefficientsOf (Access::bandFilter (*harness, band)), peak (44100.0, c.designFrequency, c.gainDb)) << "band " << band;
    }
}

// The default width gives 0 dB, and a peak design at unity gain has b equal to a. After
// normalising, b0 is 1, b1 equals a1 and b2 equals a2.
TEST (SpatialBands, NeutralWidthIsAnIdentityDesign)
{
    ProcessorHarness harness;
    for (int band = 0; band < 4; ++band)
    {
        const auto c = coefficientsOf (Access::bandFilter (*harness, band));
        ASSERT_EQ (c.size(), 5u);
        EXPECT_EQ (c[0], 1.0);
        EXPECT_EQ (c[1], c[3]);
        EXPECT_EQ (c[2], c[4]);
    }
}

TEST (SpatialBands, EachBandReadsItsOwnSlotsAndTheBlockRebuildsThem)
{
    ProcessorHarness harness;
    harness.set (ParamSlot::sfreq2, 1500.0f);
    harness.set (ParamSlot::swid3, 0.25f);
    // A processed block must rebuild the designs from the slots. Bands left at their defaults
    // (200, 800, 3000 and 8000 Hz, 0 dB) show that each band reads only its own frequency and
    // width.
    harness.runEmpty();

    EXPECT_EQ (coefficientsOf (Access::bandFilter (*harness, 0)), peak (44100.0, 200.0f, 0.0f));
    EXPECT_EQ (coefficientsOf (Access::bandFilter (*harness, 1)), peak (44100.0, 1500.0f, 0.0f));
    EXPECT_EQ (coefficientsOf (Access::bandFilter (*harness, 2)), peak (44100.0, 3000.0f, -6.0f));
    EXPECT_EQ (coefficientsOf (Access::bandFilter (*harness, 3)), peak (44100.0, 8000.0f, 0.0f));
}

TEST (SpatialBands, DesignsStayBelowNyquistAtLowRates)
{
    // Designs above half the rate are unstable; from 44.1 kHz up the limit never bites.
    struct Case { double rate; float designFrequency; };
    // At 22050 Hz the cap is 0.49 * rate = 10804.5 Hz, and at 32000 Hz it is 15680 Hz, both below
    // the 20 kHz clamp. At 44.1 kHz, 0.49 * rate is 21609 Hz, so the 20 kHz clamp is the lower
    // limit.
    for (const auto c : { Case { 22050.0, (float) (22050.0 * 0.49) }, Case { 32000.0, (float) (32000.0 * 0.49) },
                          Case { 44100.0, 20000.0f }, Case { 48000.0, 20000.0f } })
    {
        ProcessorHarness harness (c.rate);
        harness.set (ParamSlot::sfreq4, 20000.0f);
        harness.set (ParamSlot::swid4, 0.0f);
        harness.runEmpty();
        EXPECT_EQ (coefficientsOf (Access::bandFilter (*harness, 3)), peak (c.rate, c.designFrequency, -12.0f)) << c.rate;
    }
}

//==============================================================================
TEST (MetaFilter, ModeThresholdsAndClamps)
{
    // The mode picks the shape by threshold: below 0.33 low-pass, from 0.33 to below 0.66
    // high-pass, from 0.66 band-pass. The cutoff is clamped to 20..20000 Hz and Q to 0.1..10.
    struct Case { float cutoff, resonance, mode; Kind kind; float designCutoff, designQ; };
    const Case cases[] {
        { 1000.0f, 0.707f, 0.0f, Kind::LowPass, 1000.0f, 0.707f },
        { 1000.0f, 0.707f, 0.32f, Kind::LowPass, 1000.0f, 0.707f },
        { 1000.0f, 0.707f, 0.33f, Kind::HighPass, 1000.0f, 0.707f },
        { 1000.0f, 0.707f, 0.65f, Kind::HighPass, 1000.0f, 0.707f },
        { 1000.0f, 0.707f, 0.66f, Kind::BandPass, 1000.0f, 0.707f },
        { 1000.0f, 0.707f, 1.0f, Kind::BandPass, 1000.0f, 0.707f },
        { 5.0f, 0.05f, 0.0f, Kind::LowPass, 20.0f, 0.1f },
        { 30000.0f, 30.0f, 0.5f, Kind::HighPass, 20000.0f, 10.0f }, // the parameter's own maximum
        { 2500.0f, 10.0f, 0.9f, Kind::BandPass, 2500.0f, 10.0f },
    };

    ProcessorHarness harness;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.cutoff << " Hz, Q " << c.resonance << ", mode " << c.mode);
        writeSlot (*harness, ParamSlot::mfreq, c.cutoff);
        writeSlot (*harness, ParamSlot::mres, c.resonance);
        writeSlot (*harness, ParamSlot::mtype, c.mode);
        harness->updateMetaFilter();
        expectMetaDesign (*harness, meta (c.kind, 44100.0, c.designCutoff, c.designQ));
    }
}

TEST (MetaFilter, DesignStaysBelowNyquistAtLowRates)
{
    ProcessorHarness harness (22050.0);
    writeSlot (*harness, ParamSlot::mfreq, 20000.0f);
    writeSlot (*harness, ParamSlot::mres, 10.0f);
    harness->updateMetaFilter();
    // Cutoff capped at 22050 * 0.49 = 10804.5 Hz; the mode slot is left at its default, which
    // yields a low-pass.
    expectMetaDesign (*harness, meta (Kind::LowPass, 22050.0, (float) (22050.0 * 0.49), 10.0f));
}

TEST (MetaFilter, BlockModulatesTheCutoffWithLfoAndEnvelope)
{
    struct Case
    {
        const char* what;
        float depth, envelopeAmount, mode;
        float phase, envelope;
        Kind kind;
        // The expected cutoff is clamp(20, 20000, (depth * sin(2π phase) + 1) * knob *
        // 2^(envelopeAmount * envelope * 4)). For example, phase 0.25 at depth 0.5 gives 1.5, and
        // an amount of 0.5 with an envelope of 1 gives 2^2 = 4.
        float cutoffFactor; // of the cutoff knob, before the clamp
    };
    const Case cases[] {
        { "LFO at its minimum with full depth closes to the lower clamp", 1.0f, 0.0f, 0.0f, 0.75f, 0.0f, Kind::LowPass, 0.0f },
        { "LFO at its peak with half depth", 0.5f, 0.0f, 0.0f, 0.25f, 0.0f, Kind::LowPass, 1.5f },
        { "envelope doubles the cutoff", 0.0f, 1.0f, 0.5f, 0.0f, 0.25f, Kind::HighPass, 2.0f },
        { "envelope and LFO together", 0.5f, 0.5f, 1.0f, 0.25f, 1.0f, Kind::BandPass, 1.5f * 4.0f },
        { "a phase of exactly one stays", 0.5f, 0.0f, 0.0f, 1.0f, 0.0f, Kind::LowPass, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProcessorHarness harness;
        harness.set (ParamSlot::mfreq, 3000.0f);
        harness.set (ParamSlot::mdepth, c.depth);
        harness.set (ParamSlot::menv, c.envelopeAmount);
        harness.set (ParamSlot::mtype, c.mode);
        Access::filterLfoPhase (*harness) = c.phase;
        Access::filterEnvelope (*harness) = c.envelope;

        // With zero samples the block still redesigns the filter, using the phase and envelope
        // planted above.
        harness.runEmpty (0); // no samples: the phase does not move

        EXPECT_EQ (Access::filterLfoPhase (*harness), c.phase);
        // 6.2831855f is 2π in single precision, matching the float arithmetic of the block.
        const auto lfo = std::sin (c.phase * 6.2831855f);
        const auto envelopeFactor = std::pow (2.0f, harness.slot (ParamSlot::menv) * c.envelope * 4.0f);
        const auto cutoff = juce::jlimit (20.0f, 20000.0f, (harness.slot (ParamSlot::mdepth) * lfo + 1.0f)
                                                               * harness.slot (ParamSlot::mfreq) * envelopeFactor);
        // Checks the formula against the hand-written factor. In the first case sin is -1 at full
        // depth, so the product is 0 and clamps up to 20 Hz.
        EXPECT_NEAR (cutoff, juce::jmax (20.0f, 3000.0f * c.cutoffFactor), 0.01f);
        expectMetaDesign (*harness, meta (c.kind, 44100.0, cutoff, harness.slot (ParamSlot::mres)));
    }
}

// The phase advances by rate * blockSize / sampleRate, applied once per block: 10 * 4096 / 44100 =
// 0.92880. The second block reaches 1.85760, which wraps to 0.85760.
TEST (MetaFilter, LfoAdvancesOncePerBlockByTheWholeBlock)
{
    ProcessorHarness harness (44100.0, 4096);
    harness.set (ParamSlot::mlfo, 10.0f);

    harness.runEmpty (4096);
    EXPECT_NEAR (Access::filterLfoPhase (*harness), 0.9288f, 1.0e-4f);
    harness.runEmpty (4096);
    EXPECT_NEAR (Access::filterLfoPhase (*harness), 0.8576f, 1.0e-4f);
}

TEST (MetaFilter, TheBlockDesignsEvenWhenUnprepared)
{
    // Never prepared: the processor keeps its default rate of 44100 Hz, as the expected meta
    // design shows.
    auto owner = std::make_unique<TorvaneProcessor>();
    auto& processor = *owner;
    const auto bandBefore = coefficientsOf (Access::bandFilter (processor, 0));

    juce::AudioBuffer<float> none (0, 0);
    juce::MidiBuffer midi;
    // A buffer with no channels and no samples. The meta filter is still redesigned from the
    // default slots (1000 Hz, Q 0.707, low-pass), while band 0 keeps its design.
    processor.processBlock (none, midi);

    expectMetaDesign (processor, meta (Kind::LowPass, 44100.0, 1000.0f, 0.707f));
    EXPECT_EQ (coefficientsOf (Access::bandFilter (processor, 0)), bandBefore);
}

//==============================================================================
TEST (Preparation, UpdatesDoNothingWhileUnprepared)
{
    auto owner = std::make_unique<TorvaneProcessor>();
    auto& processor = *owner;
    // Writes new band and meta values and calls both updates directly. While unprepared, every
    // design must stay as it was before.
    const auto check = [&processor] (const char* when)
    {
        SCOPED_TRACE (when);
        std::vector<std::vector<double>> before;
        for (int band = 0; band < 4; ++band)
            before.push_back (coefficientsOf (Access::bandFilter (processor, band)));
        const auto metaBefore = coefficientsOf (Access::metaFilterL (processor));

        writeSlot (processor, ParamSlot::sfreq1, 640.0f);
        writeSlot (processor, ParamSlot::swid1, 0.9f);
        writeSlot (processor, ParamSlot::mfreq, 333.0f);
        processor.updateSpatialBands();
        processor.updateMetaFilter();

        for (int band = 0; band < 4; ++band)
            EXPECT_EQ (coefficientsOf (Access::bandFilter (processor, band)), before[(size_t) band]);
        EXPECT_EQ (coefficientsOf (Access::metaFilterL (processor)), metaBefore);
    };

    check ("before the first prepare");

    processor.prepareToPlay (48000.0, 256);
    const auto preparedBand = coefficientsOf (Access::bandFilter (processor, 0));
    // Release drops the prepared flag but must not reset the designs built during prepare.
    processor.releaseResources();
    EXPECT_FALSE (Access::prepared (processor));
    EXPECT_EQ (coefficientsOf (Access::bandFilter (processor, 0)), preparedBand); // designs stay
    check ("after release");
}

TEST (Preparation, PrepareSetsTheRateAndBuildsBothDesigns)
{
    auto owner = std::make_unique<TorvaneProcessor>();
    auto& processor = *owner;
    // Slots written before prepare must be picked up by it: mode 0.5 gives a high-pass, and a
    // band-2 width of 1 gives +12 dB at 800 Hz.
    writeSlot (processor, ParamSlot::mfreq, 2000.0f);
    writeSlot (processor, ParamSlot::mtype, 0.5f);
    writeSlot (processor, ParamSlot::swid2, 1.0f);

    processor.prepareToPlay (48000.0, 64);

    EXPECT_TRUE (Access::prepared (processor));
    EXPECT_EQ (Access::sampleRate (processor), 48000.0);
    expectMetaDesign (processor, meta (Kind::HighPass, 48000.0, 2000.0f, 0.707f));
    EXPECT_EQ (coefficientsOf (Access::bandFilter (processor, 0)), peak (48000.0, 200.0f, 0.0f));
    EXPECT_EQ (coefficientsOf (Access::bandFilter (processor, 1)), peak (48000.0, 800.0f, 12.0f));
}

TEST (Preparation, PrepareClearsWhatMustStartCleanAndKeepsTheRest)
{
    ProcessorHarness harness;
    auto& p = *harness;
    // Runtime state that prepareToPlay must reset: the LFO phases, the envelope, the FFT FIFO and
    // buffer, the history write position, the slice flag and the glitch event.
    Access::filterLfoPhase (p) = 0.3f;
    Access::filterEnvelope (p) = 0.7f;
    Access::panLfoPhase (p) = 0.4f;
    Access::fftFifoIndex (p) = 5;
    Access::fftFifo (p, 3) = 1.0f;
    Access::fftData (p, 2047) = 1.0f;
    Access::historyWritePos (p) = 100;
    Access::sliceCaptured (p) = true;
    Access::glitchActive (p) = true;
    Access::glitchRemaining (p) = 50.0f;

    // Parameter slots, host tempo, sync division, the pending trigger, the mode latch and the
    // sample position must survive prepareToPlay unchanged.
    harness.set (ParamSlot::autoTriggerInhibit, 1.0f);
    harness.set (ParamSlot::gain, -6.0f);
    Access::hostBpm (p) = 120.0f;
    p.syncDivision = 2;
    p.triggerRequested = true;
    p.modeLatched = true;
    Access::samplePosition (p) = 3.5;

    p.prepareToPlay (96000.0, 128);

    EXPECT_EQ (Access::filterLfoPhase (p), 0.0f);
    EXPECT_EQ (Access::filterEnvelope (p), 0.0f);
    EXPECT_EQ (Access::panLfoPhase (p), 0.0f);
    EXPECT_EQ (Access::fftFifoIndex (p), 0);
    EXPECT_EQ (Access::fftFifo (p, 3), 0.0f);
    EXPECT_EQ (Access::fftData (p, 2047), 0.0f);
    EXPECT_EQ (Access::historyWritePos (p), 0);
    EXPECT_FALSE (Access::sliceCaptured (p));
    EXPECT_FALSE (Access::glitchActive (p));
    EXPECT_EQ (Access::glitchRemaining (p), 0.0f);

    EXPECT_EQ (harness.slot (ParamSlot::autoTriggerInhibit), 1.0f);
    EXPECT_EQ (harness.slot (ParamSlot::gain), -6.0f);
    EXPECT_EQ (Access::hostBpm (p).load(), 120.0f);
    EXPECT_EQ (p.syncDivision.load(), 2);
    EXPECT_TRUE (p.triggerRequested.load());
    EXPECT_TRUE (p.modeLatched.load());
    EXPECT_EQ (Access::samplePosition (p), 3.5);
}

TEST (Preparation, PreparingAgainRestartsTheFiltersFromSilence)
{
    const auto setup = [] (ProcessorHarness& h)
    {
        // High resonance, extreme band widths and envelope depth make any leftover filter state
        // show up in the output.
        h.set (ParamSlot::filterOn, 1.0f);
        h.set (ParamSlot::mres, 8.0f);
        h.set (ParamSlot::mfreq, 700.0f);
        h.set (ParamSlot::swid1, 1.0f);
        h.set (ParamSlot::swid3, 0.0f);
        h.set (ParamSlot::menv, 0.6f);
    };

    ProcessorHarness used, fresh;
    setup (used);
    setup (fresh);

    juce::AudioBuffer<float> buffer (2, 512);
    for (int block = 0; block < 8; ++block)
    {
        fillNoise (buffer, block);
        used.run (buffer);
    }
    // Re-preparing at the same rate and block size must clear every filter's memory, so the used
    // processor then matches the fresh one.
    used->prepareToPlay (44100.0, 512);

    EXPECT_TRUE (sameOutput (used, fresh, 2, 512, 99));
}

TEST (SpatialBands, NanWidthKeepsTheLastWidth)
{
    ProcessorHarness harness;
    writeSlot (*harness, ParamSlot::swid2, 1.0f);
    harness->updateSpatialBands();
    // A NaN width must be ignored, keeping the +12 dB design from the previous width of 1.
    writeSlot (*harness, ParamSlot::swid2, std::numeric_limits<float>::quiet_NaN());
    harness->updateSpatialBands();

    EXPECT_EQ (coefficientsOf (Access::bandFilter (*harness, 1)), peak (44100.0, 800.0f, 12.0f));
}

TEST (SpatialBands, ABlockWithANanWidthLeavesNoLastingTrace)
{
    // The block with the NaN width is lost to the width product; the bands' own state must not be.
    ProcessorHarness harness;
    auto* width = harness->slotParams[(size_t) ParamSlot::swid1];
    juce::AudioBuffer<float> buffer (2, 256);

    // Sent through the parameter object, so the NaN reaches the processor as a host-side value
    // change.
    width->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    fillNoise (buffer, 1);
    harness.run (buffer);

    width->setValueNotifyingHost (0.5f);
    for (int block = 0; block < 4; ++block)
    {
        fillNoise (buffer, 2 + block);
        harness.run (buffer);
        // Once the width is valid again, every sample of the following blocks must be finite, so
        // no NaN may stay in the bands' state.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << "block " << block << " channel " << c << " sample " << i;
    }
}
