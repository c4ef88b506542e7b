#include "AllocationCounter.h"
#include "ProcessorHarness.h"
#include "TorvaneProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

using Access = TorvaneProcessorTestAccess;

namespace
{
struct SteadyPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (128.0);
        info.setIsPlaying (true);
        return info;
    }
};

} // namespace

TEST (RealtimeSafety, ProcessBlockAllocatesNothingWithEveryStageOn)
{
    ProcessorHarness harness (48000.0, 512);
    SteadyPlayHead playHead;
    harness->setPlayHead (&playHead);
    harness->syncDivision = 2;
    everyStageOn (harness);

    // A looped stereo sample in the input.
    auto& sample = Access::sampleBuffer (*harness);
    sample.setSize (2, 3000);
    juce::Random random (5);
    fillNoise (sample, random, 0.3f);
    Access::sampleFileRate (*harness) = 44100.0;
    Access::samplePlaying (*harness) = true;
    Access::sampleLoaded (*harness) = true;

    // A note-on, the three controllers and a system-exclusive message longer than a short
    // message, in every block.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 100), 10);
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, 70), 20);
    midi.addEvent (juce::MidiMessage::controllerEvent (3, 74, 90), 30);
    const std::vector<juce::uint8> sysex (48, 0x22);
    midi.addEvent (juce::MidiMessage::createSysExMessage (sysex.data(), (int) sysex.size()), 40);

    juce::AudioBuffer<float> buffer (2, 512);

    const auto runBlocks = [&] (const char* phase, int blocks)
    {
        SCOPED_TRACE (phase);
        AllocationCounter counter;
        for (int block = 0; block < blocks; ++block)
        {
            fillNoise (buffer, random, 0.5f);
            harness.run (buffer, midi);
        }
        EXPECT_EQ (counter.count(), 0u);
    };

    // Freeze held in the Stutter engine.
    harness.set (ParamSlot::mode, (float) GlitchMode::Stutter);
    harness.set (ParamSlot::freeze, 1.0f);
    runBlocks ("stutter frozen", 100);

    // A latched Stretch event.
    harness.set (ParamSlot::freeze, 0.0f);
    harness.set (ParamSlot::mode, (float) GlitchMode::Stretch);
    harness->modeLatched = true;
    harness->triggerRequested = true;
    runBlocks ("stretch latched", 200);

    // Every other engine, started by the block's note-on.
    harness->modeLatched = false;
    for (const auto mode : { GlitchMode::Crush, GlitchMode::RingMod, GlitchMode::Gate, GlitchMode::Scatter })
    {
        harness.set (ParamSlot::mode, (float) mode);
        runBlocks ("note-on events", 20);
    }

    // Mono and four-channel buffers take other branches of the loop.
    {
        juce::AudioBuffer<float> mono (1, 512), quad (4, 512);
        fillNoise (mono, random, 0.5f);
        fillNoise (quad, random, 0.5f);
        AllocationCounter counter;
        harness.run (mono, midi);
        harness.run (quad, midi);
        EXPECT_EQ (counter.count(), 0u);
    }

    harness->setPlayHead (nullptr);
}

// The mends for broken values run only when something is broken; they must not allocate either.
TEST (RealtimeSafety, ProcessBlockAllocatesNothingWhileItMendsBrokenValues)
{
    ProcessorHarness harness (48000.0, 512);
    everyStageOn (harness);
    harness.set (ParamSlot::freeze, 1.0f);

    // A tempo at the top of the float range, synced at the fastest division, sends the glitch
    // phases and the Stretch play position far out, where their wraps fold them in one step.
    struct HugeTempo : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (3.0e38);
            return info;
        }
    } playHead;
    harness->setPlayHead (&playHead);
    harness->syncDivision = 4;

    // A three-frame sample stepped through far faster than one frame per output sample.
    auto& sample = Access::sampleBuffer (*harness);
    sample.setSize (1, 3);
    sample.clear();
    Access::sampleFileRate (*harness) = 1.0e6;
    Access::samplePlaying (*harness) = true;
    Access::sampleLoaded (*harness) = true;

    // A restored state far out of every range, and a host NaN.
    juce::MemoryBlock huge;
    {
        juce::XmlElement state ("TorvaneState");
        for (int i = 0; i < ParamSlot::count; ++i)
            state.setAttribute ("p" + juce::String (i), i == ParamSlot::mode ? 4.0 : 1.0e30);
        juce::AudioProcessor::copyXmlToBinary (state, huge);
    }
    harness->setStateInformation (huge.getData(), (int) huge.getSize());
    static_cast<juce::AudioProcessorParameter&> (*harness->gainParam).setValue (std::numeric_limits<float>::quiet_NaN());

    juce::AudioBuffer<float> buffer (2, 512);
    juce::Random random (9);
    juce::MidiBuffer midi;

    // Stretch needs its 1.2 s capture before it plays back from the far-out position.
    for (const auto& [mode, blocks] : { std::pair { GlitchMode::RingMod, 10 }, { GlitchMode::Gate, 10 }, { GlitchMode::Stretch, 150 } })
    {
        SCOPED_TRACE ((int) mode);
        harness.set (ParamSlot::mode, (float) mode);
        harness->triggerRequested = true;

        AllocationCounter counter;
        for (int block = 0; block < blocks; ++block)
        {
            fillNoise (buffer, random, 0.5f);
            buffer.setSample (0, 7, std::numeric_limits<float>::quiet_NaN());
            buffer.setSample (1, 300, -std::numeric_limits<float>::infinity());

            // Filter states that ran away, cleared at the end of the block.
            Access::metaFilterL (*harness).s1 = 1.0e30;
            Access::bandFilter (*harness, 2).s2 = std::numeric_limits<double>::quiet_NaN();

            harness.run (buffer, midi);
        }
        EXPECT_EQ (counter.count(), 0u);
    }
    EXPECT_TRUE (Access::stretchCaptured (*harness));

    harness->setPlayHead (nullptr);
}

//==============================================================================
// Below about 40 kHz the top of the band and filter ranges lies above the Nyquist frequency; the
// designs there are held just below it, so the chain must stay finite whatever the settings.
TEST (RealtimeSafety, ExtremeFiltersStayFiniteAtLowSampleRates)
{
    struct Setting
    {
        const char* what;
        std::function<void (ProcessorHarness&)> apply;
    };
    const auto allBands = [] (float frequency, float width)
    {
        return [=] (ProcessorHarness& h)
        {
            for (int band = 0; band < 4; ++band)
            {
                h.set (ParamSlot::sfreq1 + band, frequency);
                h.set (ParamSlot::swid1 + band, width);
            }
        };
    };
    const auto metaFilter = [] (float mode, float cutoff, float resonance)
    {
        return [=] (ProcessorHarness& h)
        {
            h.set (ParamSlot::filterOn, 1.0f);
            h.set (ParamSlot::mtype, mode);
            h.set (ParamSlot::mfreq, cutoff);
            h.set (ParamSlot::mres, resonance);
        };
    };
    const Setting settings[] {
        { "bands at 20 kHz, -12 dB", allBands (20000.0f, 0.0f) },
        { "bands at 20 kHz, +12 dB", allBands (20000.0f, 1.0f) },
        { "low-pass at 20 kHz, Q 10", metaFilter (0.0f, 20000.0f, 10.0f) },
        { "high-pass at 20 kHz, Q 10", metaFilter (0.5f, 20000.0f, 10.0f) },
        { "band-pass at 20 kHz, Q 10", metaFilter (1.0f, 20000.0f, 10.0f) },
        { "swept low-pass pushed by its envelope", [metaFilter] (ProcessorHarness& h)
          {
              metaFilter (0.0f, 15000.0f, 10.0f) (h);
              h.set (ParamSlot::mdepth, 1.0f);
              h.set (ParamSlot::mlfo, 10.0f);
              h.set (ParamSlot::menv, 1.0f);
          } },
        { "everything at once", [allBands, metaFilter] (ProcessorHarness& h)
          {
              allBands (20000.0f, 0.0f) (h);
              metaFilter (0.2f, 20000.0f, 10.0f) (h);
          } },
    };

    for (const double rate : { 22050.0, 32000.0 })
    {
        for (const auto& setting : settings)
        {
            SCOPED_TRACE (testing::Message() << setting.what << " at " << rate << " Hz");
            ProcessorHarness harness (rate, 512);
            setting.apply (harness);

            juce::AudioBuffer<float> buffer (2, 512);
            juce::Random random (11);
            const int blocks = (int) (rate * 3.0 / 512.0); // three seconds
            int firstBadBlock = -1;
            for (int block = 0; block < blocks && firstBadBlock < 0; ++block)
            {
                fillNoise (buffer, random, 1.0f);
                harness.run (buffer);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 512; ++i)
                        if (! std::isfinite (buffer.getSample (c, i)))
                            firstBadBlock = block;
            }
            EXPECT_EQ (firstBadBlock, -1);
            EXPECT_LT (buffer.getMagnitude (0, 512), 100.0f);
        }
    }
}
