/*
 * Tests how the processor takes MIDI and the host tempo. Note-ons with velocity request a trigger
 * that the next block consumes. Controllers 1, 7 and 74 set the amount, dry/wet and rate slots for
 * the current block and their parameters from then on. Tempo sync replaces the rate with a
 * multiple of the host tempo while a valid division is chosen and a positive tempo is known. Tests
 * run the processor through ProcessorHarness, reach its private state through
 * TorvaneProcessorTestAccess, and take the tempo from a fake play head.
 */
#include "ProcessorHarness.h"
#include "TorvaneProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>

using Access = TorvaneProcessorTestAccess;

namespace
{
// Events land at samples 0, 1, 2 and so on, in the order given, so a later value of the same
// controller comes later in the block.
juce::MidiBuffer midiOf (std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer buffer;
    int position = 0;
    for (const auto& m : messages)
        buffer.addEvent (m, position++);
    return buffer;
}

float controllerRate (int value)
{
    // Controller values map exponentially from 0.1 at value 0 to 10 at value 127: 100^(64/127) *
    // 0.1 ≈ 1.0183.
    return std::pow (100.0f, (float) value / 127.0f) * 0.1f;
}

/** A play head whose answer the test sets: no position, a position without a tempo, or a tempo. */
struct FakePlayHead : juce::AudioPlayHead
{
    // Returns no position when hasPosition is false; otherwise it returns a position whose tempo
    // is whatever bpm holds, which may be empty.
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        info.setBpm (bpm);
        return info;
    }

    bool hasPosition = true;
    juce::Optional<double> bpm;
};
} // namespace

//==============================================================================
TEST (Midi, NoteOnsWithVelocityTriggerOnEveryChannel)
{
    struct Case { const char* what; juce::MidiMessage message; bool triggers; };
    // A raw 0x90 status with velocity 0 is a note-on in form but must not trigger; 0x9F is the
    // same on channel 16. The slot checks confirm that no message changes amount, dry/wet or rate
    // from 0, 1 and 1.
    const Case cases[] {
        { "note-on channel 1", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), true },
        { "note-on channel 16", juce::MidiMessage::noteOn (16, 60, (juce::uint8) 1), true },
        { "note-on velocity 0", juce::MidiMessage (0x90, 60, 0), false },
        { "note-on velocity 0 on channel 16", juce::MidiMessage (0x9F, 60, 0), false },
        { "note-off", juce::MidiMessage::noteOff (1, 60, (juce::uint8) 64), false },
        { "pitch bend", juce::MidiMessage::pitchWheel (1, 9000), false },
        { "aftertouch", juce::MidiMessage::aftertouchChange (1, 60, 90), false },
        { "program change", juce::MidiMessage::programChange (1, 5), false },
        { "controller 64", juce::MidiMessage::controllerEvent (1, 64, 127), false },
        { "long system exclusive", juce::MidiMessage::createSysExMessage (std::vector<juce::uint8> (40, 0x10).data(), 40), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto owner = std::make_unique<TorvaneProcessor>();
        auto& processor = *owner;
        Access::handleMidi (processor, midiOf ({ c.message }));
        // handleMidi only raises the request; no block runs here to consume it.
        EXPECT_EQ (processor.triggerRequested.load(), c.triggers);
        EXPECT_EQ (processor.paramValues[ParamSlot::amount].load(), 0.0f);
        EXPECT_EQ (processor.paramValues[ParamSlot::drywet].load(), 1.0f);
        EXPECT_EQ (processor.paramValues[ParamSlot::rate].load(), 1.0f);
    }
}

TEST (Midi, TheBlockConsumesTheTriggerRequest)
{
    ProcessorHarness harness;
    auto midi = midiOf ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100),
                          juce::MidiMessage::noteOn (2, 62, (juce::uint8) 100) });
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    harness.run (buffer, midi);
    // Two note-ons in one block still leave the flag cleared afterwards.
    EXPECT_FALSE (harness->triggerRequested.load());
    EXPECT_EQ (midi.getNumEvents(), 2); // the input is read, not changed

    harness->triggerRequested = true; // as the engine buttons set it
    harness.runEmpty (0);
    EXPECT_FALSE (harness->triggerRequested.load());
}

TEST (Midi, NoteOnLateInTheBlockStartsItsEventAtTheFirstSample)
{
    // The Crush engine at full amount rewrites every sample of its event.
    for (const auto velocity : { 100, 0 })
    {
        SCOPED_TRACE (velocity);
        ProcessorHarness harness;
        harness.set (ParamSlot::mode, (float) GlitchMode::Crush);
        harness.set (ParamSlot::amount, 1.0f);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage (0x90, 60, velocity), 300);
        juce::AudioBuffer<float> buffer (2, 512);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.25f, 512);
        harness.run (buffer, midi);

        // The event starts at sample 0 rather than at 300, so the first output equals the last,
        // already rewritten sample and differs from the 0.25 input.
        EXPECT_EQ (Access::glitchActive (*harness), velocity > 0);
        const auto expectedFirst = velocity > 0 ? buffer.getSample (0, 511) : 0.25f;
        EXPECT_EQ (buffer.getSample (0, 0), expectedFirst);
        if (velocity > 0)
        {
            EXPECT_NE (buffer.getSample (0, 0), 0.25f);
        }
    }
}

TEST (Midi, ControllersSetTheirSlotForTheBlockAndTheirParameterFromThenOn)
{
    struct Case
    {
        const char* what;
        int controller, value, slot;
        float inBlock, fromNextBlock;
    };
    // In-block values are the raw value / 127, or controllerRate for the rate. The parameter
    // afterwards holds a hundredth-rounded value, as 100 / 127 ≈ 0.787 becoming 0.79 and 1.0183
    // becoming 1.02 show.
    const Case cases[] {
        { "amount at 64", 1, 64, ParamSlot::amount, 64.0f / 127.0f, 0.5f },
        { "amount at 127", 1, 127, ParamSlot::amount, 1.0f, 1.0f },
        { "dry/wet at 0", 7, 0, ParamSlot::drywet, 0.0f, 0.0f },
        { "dry/wet at 100", 7, 100, ParamSlot::drywet, 100.0f / 127.0f, 0.79f },
        { "rate at 127", 74, 127, ParamSlot::rate, 10.0f, 10.0f },
        { "rate at 0", 74, 0, ParamSlot::rate, 0.1f, 0.1f },
        { "rate at 64", 74, 64, ParamSlot::rate, controllerRate (64), 1.02f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProcessorHarness harness;
        auto midi = midiOf ({ juce::MidiMessage::controllerEvent (1, c.controller, c.value) });

        harness.runEmpty (midi);
        EXPECT_EQ (harness.slot (c.slot), c.inBlock);

        harness.runEmpty();
        EXPECT_FLOAT_EQ (harness.slot (c.slot), c.fromNextBlock);
    }

    EXPECT_NEAR (controllerRate (64), 1.0183f, 1.0e-4f);
}

TEST (Midi, LastValueOfAControllerInTheBlockStaysAndChannelIsIgnored)
{
    ProcessorHarness harness;
    auto midi = midiOf ({ juce::MidiMessage::controllerEvent (1, 1, 10),
                          juce::MidiMessage::controllerEvent (16, 1, 90),
                          juce::MidiMessage::controllerEvent (3, 7, 20),
                          juce::MidiMessage::controllerEvent (16, 7, 40) });
    harness.runEmpty (midi);

    // Each controller keeps the last value in the block, whichever of channels 1, 3 or 16 sent it.
    // The parameters then hold 90 / 127 ≈ 0.709 as 0.71 and 40 / 127 ≈ 0.315 as 0.31.
    EXPECT_EQ (harness.slot (ParamSlot::amount), 90.0f / 127.0f);
    EXPECT_EQ (harness.slot (ParamSlot::drywet), 40.0f / 127.0f);
    EXPECT_FLOAT_EQ (harness->amountParam->get(), 0.71f);
    EXPECT_FLOAT_EQ (harness->dryWetParam->get(), 0.31f);
}

TEST (Midi, ABufferWithoutChannelsStillTakesControllersAndNotes)
{
    ProcessorHarness harness;
    auto midi = midiOf ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100),
                          juce::MidiMessage::controllerEvent (1, 74, 127) });
    juce::AudioBuffer<float> none (0, 128);
    harness.run (none, midi);

    // With no channels the controller still reaches both the slot and the parameter, and the
    // note-on's request is raised and consumed in the same block.
    EXPECT_EQ (harness.slot (ParamSlot::rate), 10.0f);
    EXPECT_EQ (harness->rateParam->get(), 10.0f);
    EXPECT_FALSE (harness->triggerRequested.load());
}

//==============================================================================
class TempoSync : public ::testing::Test
{
protected:
    void SetUp() override
    {
        harness->setPlayHead (&playHead);
        // A rate of 5 is what every free-rate and no-tempo case must fall back to.
        harness.set (ParamSlot::rate, 5.0f);
    }

    void TearDown() override { harness->setPlayHead (nullptr); }

    float rateAfterBlock()
    {
        // Runs one 256-sample block without MIDI and reads the rate slot that block used.
        harness.runEmpty (256);
        return harness.slot (ParamSlot::rate);
    }

    ProcessorHarness harness;
    FakePlayHead playHead;
};

TEST_F (TempoSync, DivisionsScaleTheTempoInBeatsPerSecond)
{
    struct Case { int division; float rate; };
    // Divisions 0 to 4 give bpm / 60 * 2^(division - 1), so at 120 bpm division 1 equals the 2
    // beats a second; any other division leaves the rate control's 5.
    const Case cases[] {
        { 0, 1.0f }, { 1, 2.0f }, { 2, 4.0f }, { 3, 8.0f }, { 4, 16.0f }, // 16 Hz: beyond the rate control's range
        { -1, 5.0f }, { 5, 5.0f }, { -7, 5.0f },                          // free rate
    };

    playHead.bpm = 120.0;
    for (const auto& c : cases)
    {
        harness->syncDivision = c.division;
        EXPECT_EQ (rateAfterBlock(), c.rate) << "division " << c.division;
        EXPECT_EQ (rateAfterBlock(), c.rate) << "division " << c.division << ", second block";
        // The synced rate goes only into the slot, and each block recomputes it.
        EXPECT_EQ (harness->rateParam->get(), 5.0f); // the parameter is never touched
    }
}

TEST_F (TempoSync, LastReportedTempoStaysWhenTheHostStopsReporting)
{
    harness->syncDivision = 1;
    playHead.bpm = 120.0;
    // Once a positive tempo is seen, it is held through a missing tempo, a missing position, no
    // play head and a fresh prepareToPlay.
    EXPECT_EQ (rateAfterBlock(), 2.0f);

    playHead.bpm.reset(); // a position without a tempo
    EXPECT_EQ (rateAfterBlock(), 2.0f);

    playHead.hasPosition = false;
    EXPECT_EQ (rateAfterBlock(), 2.0f);

    harness->setPlayHead (nullptr);
    EXPECT_EQ (rateAfterBlock(), 2.0f);
    EXPECT_EQ (Access::hostBpm (*harness).load(), 120.0f);

    harness->prepareToPlay (48000.0, 512); // preparing keeps the tempo
    EXPECT_EQ (Access::hostBpm (*harness).load(), 120.0f);
    EXPECT_EQ (rateAfterBlock(), 2.0f);
}

TEST_F (TempoSync, NoTempoYetLeavesTheRateControlInCharge)
{
    harness->syncDivision = 1;

    harness->setPlayHead (nullptr);
    // Until a positive tempo arrives, the slot keeps the parameter's 5.
    EXPECT_EQ (rateAfterBlock(), 5.0f);

    harness->setPlayHead (&playHead);
    playHead.hasPosition = false;
    EXPECT_EQ (rateAfterBlock(), 5.0f);

    playHead.hasPosition = true;
    playHead.bpm = 0.0; // a tempo of 0 is reported but syncs nothing
    EXPECT_EQ (rateAfterBlock(), 5.0f);
    // A reported 0 is stored as the host tempo, yet sync still does not apply; 90 bpm then gives
    // 1.5.
    EXPECT_EQ (Access::hostBpm (*harness).load(), 0.0f);

    playHead.bpm = 90.0;
    EXPECT_EQ (rateAfterBlock(), 1.5f);
}

TEST_F (TempoSync, RateControllerHoldsForItsBlockThenSyncReplacesIt)
{
    harness->syncDivision = 1;
    playHead.bpm = 120.0;

    auto midi = midiOf ({ juce::MidiMessage::controllerEvent (1, 74, 127) });
    harness.runEmpty (midi);
    // Controller 74 at 127 overrides the synced rate within its own block and sets the parameter
    // to 10; the next block's sync gives 2 again.
    EXPECT_EQ (harness.slot (ParamSlot::rate), 10.0f);
    EXPECT_EQ (harness->rateParam->get(), 10.0f);

    EXPECT_EQ (rateAfterBlock(), 2.0f);
}
