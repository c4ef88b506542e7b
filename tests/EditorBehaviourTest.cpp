// The editor driving a real processor: control callbacks, RANDOMIZE, the synchronisation timer,
// the readout texts and the sample file drop.
#include "ComponentTestSupport.h"
#include "ParameterLaws.h"
#include "TorvaneEditor.h"
#include "TorvaneEditorTestAccess.h"
#include "TorvaneProcessor.h"
#include "TorvaneProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using Access = TorvaneEditorTestAccess;

namespace
{
using ComponentTestSupport::mouseEventAt;

// Sends a press and then a release at the same point with no drag between them, so the button sees
// a click, and whatever it does on a click (toggling, callbacks, editor handlers) runs as it would
// from a real mouse.
void click (juce::Button& button)
{
    // The centre of the local bounds keeps both the press and the release over the button; a
    // release that lands outside a button does not count as a click.
    const auto event = mouseEventAt (button, button.getLocalBounds().getCentre().toFloat());
    // Through Component, where the mouse handlers are public; juce::Button's own run.
    juce::Component& component = button;
    // The press must come before the release, because the button only acts on a release that
    // follows its own press.
    component.mouseDown (event);
    component.mouseUp (event);
}

/** Everything the host hears from one parameter, in order. */
struct ParameterRecorder : juce::AudioProcessorParameter::Listener
{
    // The log keeps arrival order and duplicates, so tests compare whole sequences such as begin,
    // change, end and catch both extra and missing notifications.
    std::vector<std::string> events;

    // Each notification adds one entry. The index and the value are not recorded, so the log shows
    // that a change reached the host and when, not what it was.
    void parameterValueChanged (int, float) override { events.push_back ("change"); }

    // Gesture edges are logged as "begin" and "end", which lets tests check that every change sits
    // inside one bracket and that brackets never nest.
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }
};

// A play head that reports a tempo of 120 BPM and nothing else, so a tempo-synced division has a
// tempo to work from.
struct FixedTempoPlayHead : juce::AudioPlayHead
{
    // Each call builds a fresh PositionInfo with only the BPM set; every other field stays empty.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        return info;
    }
};

/** A real processor with an open editor, and a recorder on every host parameter. */
struct EditorBehaviourTest : ::testing::Test
{
    // Members are destroyed in reverse order. The editor is built on this processor, so it is
    // declared after it and torn down before it.
    std::unique_ptr<TorvaneProcessor> processor = std::make_unique<TorvaneProcessor>();
    // The editor holds a reference to the processor it was built with, so the processor must
    // outlive it.
    std::unique_ptr<TorvaneEditor> editor = std::make_unique<TorvaneEditor> (*processor);
    // Holds one recorder per parameter, keyed by parameter ID. The recorders live here because
    // each parameter only keeps a pointer to its listener.
    std::map<juce::String, std::unique_ptr<ParameterRecorder>> recorders;

    // Hooks a recorder onto every parameter the processor exposes, so each test can see exactly
    // which parameters a control touched.
    void SetUp() override
    {
        for (auto* parameter : processor->getParameters())
        {
            // operator[] creates the map entry for this ID, and the next line fills it.
            auto& recorder = recorders[id (*parameter)];
            recorder = std::make_unique<ParameterRecorder>();
            parameter->addListener (recorder.get());
        }
    }

    // Listeners are removed before anything is destroyed, so no parameter still points at a
    // recorder that is about to go.
    void TearDown() override
    {
        for (auto* parameter : processor->getParameters())
            parameter->removeListener (recorders[id (*parameter)].get());

        // The editor goes first, while the processor it refers to still exists.
        editor.reset();
    }

    // dynamic_cast on a reference throws std::bad_cast if a parameter has no ID, so a parameter
    // without one fails the test loudly instead of being skipped.
    static juce::String id (juce::AudioProcessorParameter& parameter)
    {
        return dynamic_cast<juce::AudioProcessorParameterWithID&> (parameter).getParameterID();
    }

    // A linear search over the processor's parameters. An unknown ID throws with that ID in the
    // message, so a typo in a table fails with a readable error.
    juce::RangedAudioParameter& parameter (const juce::String& parameterId)
    {
        for (auto* p : processor->getParameters())
            if (id (*p) == parameterId)
                return dynamic_cast<juce::RangedAudioParameter&> (*p);

        throw std::runtime_error ("no parameter " + parameterId.toStdString());
    }

    // Reads the parameter back in its own units by converting its normalised value with the
    // parameter's range, so it gives the stepped value the host holds, not the value that was
    // written.
    float plain (const juce::String& parameterId)
    {
        auto& p = parameter (parameterId);
        return p.convertFrom0to1 (p.getValue());
    }

    // Returns the live log for one parameter, so it shows everything heard since the last
    // forgetWhatWasHeard.
    std::vector<std::string>& heard (const juce::String& parameterId) { return recorders[parameterId]->events; }

    // Clears every log, so the checks that follow only see what the next action caused and not the
    // setup before it.
    void forgetWhatWasHeard()
    {
        for (auto& entry : recorders)
            entry.second->events.clear();
    }

    /** Parameter IDs that heard anything since the last forgetWhatWasHeard. */
    std::set<juce::String> parametersThatHeardAnything()
    {
        // A std::set of IDs, so comparing with an expected set ignores order and how many events
        // each parameter heard.
        std::set<juce::String> ids;
        for (auto& entry : recorders)
            if (! entry.second->events.empty())
                ids.insert (entry.first);
        return ids;
    }

    // Reads the processor's paramValues table directly with an atomic load. This is the value the
    // audio code uses, which can differ from the host parameter's stepped value.
    float slot (int index) const { return processor->paramValues[(size_t) index].load(); }
    // Stores straight into the table, bypassing the parameter and its listeners.
    void writeSlot (int index, float value) { processor->paramValues[(size_t) index].store (value); }

    // Knobs in creation order, which the knobCases table follows row by row, so index i in both
    // refers to the same control.
    std::vector<RotaryKnob*> knobs() { return Access::knobsInCreationOrder (*editor); }
    RotaryKnob& knob (int index) { return *knobs()[(size_t) index]; }
    juce::String readout (int index) { return Access::valueLabel (*editor, index).getText(); }

    // Takes a snapshot of all 19 value labels, indices 0 to 18, the same numbers the readout
    // column of knobCases uses.
    std::vector<juce::String> readouts()
    {
        std::vector<juce::String> texts;
        for (int i = 0; i < 19; ++i)
            texts.push_back (readout (i));
        return texts;
    }

    // Takes a snapshot of the whole table, so a test can show that an action left every other slot
    // alone.
    std::vector<float> slots()
    {
        std::vector<float> values;
        for (int i = 0; i < ParamSlot::count; ++i)
            values.push_back (slot (i));
        return values;
    }

    // Presses at (40, 50) and sends one drag event for each y in order; a smaller y means upward.
    // For example, {49, 48, 47} is three one-pixel steps up. The list must not be empty, because
    // the release reads its last entry.
    void dragKnob (RotaryKnob& k, std::initializer_list<int> ys)
    {
        const auto press = mouseEventAt (k, { 40.0f, 50.0f });
        k.mouseDown (press);
        for (auto y : ys)
            k.mouseDrag (mouseEventAt (k, { 40.0f, (float) y }));
        // The release happens at the last dragged position, so letting go adds no movement of its
        // own.
        k.mouseUp (mouseEventAt (k, { 40.0f, (float) *(ys.end() - 1) }));
    }
};

/** One row per knob, in creation order: where it writes and which readout shows it. */
struct KnobCase
{
    // Used only as the trace label when a row fails.
    const char* caption;
    // The index into paramValues, which need not match the row: LOW WIDTH is knob 5 but writes
    // slot 8, and ENV FOLLOW writes slot 35.
    int slot;
    const char* parameterId;
    // The knob's own range. For RATE, 0 to 1 is a position, and ParameterLaws turns it into the
    // rate in Hz that the slot and the parameter hold.
    float minimum, maximum;
    int readout; // -1: none
};

// Rows follow the editor's creation order. ENV FOLLOW comes before MASTER, so readouts 18 and 17
// appear out of order there, and the last nine rows have no readout.
const KnobCase knobCases[] {
    { "AMOUNT", 0, "amount", 0.0f, 1.0f, 0 },
    { "RATE", 1, "rate", 0.0f, 1.0f, 1 },
    { "BIT CRUSH", 2, "crush", 0.0f, 1.0f, 2 },
    { "PITCH", 3, "pitch", -12.0f, 12.0f, 3 },
    { "LOW FREQ", 4, "sfreq1", 20.0f, 20000.0f, 4 },
    { "LOW WIDTH", 8, "swid1", 0.0f, 1.0f, 5 },
    { "MID FREQ", 5, "sfreq2", 20.0f, 20000.0f, 6 },
    { "MID WIDTH", 9, "swid2", 0.0f, 1.0f, 7 },
    { "HIGH FREQ", 6, "sfreq3", 20.0f, 20000.0f, 8 },
    { "HIGH WIDTH", 10, "swid3", 0.0f, 1.0f, 9 },
    { "AIR FREQ", 7, "sfreq4", 20.0f, 20000.0f, 10 },
    { "AIR WIDTH", 11, "swid4", 0.0f, 1.0f, 11 },
    { "CUTOFF", 12, "mfreq", 20.0f, 20000.0f, 12 },
    { "RESONANCE", 13, "mres", 0.1f, 10.0f, 13 },
    { "LFO FREQ", 14, "mlfo", 0.1f, 10.0f, 14 },
    { "DEPTH", 15, "mdepth", 0.0f, 1.0f, 15 },
    { "MODE", 16, "mtype", 0.0f, 1.0f, 16 },
    { "ENV FOLLOW", 35, "menv", 0.0f, 1.0f, 18 },
    { "MASTER", 17, "gain", -40.0f, 40.0f, 17 },
    { "DRY/WET", 19, "drywet", 0.0f, 1.0f, -1 },
    { "GRAIN MIX", 23, "gmix", 0.0f, 1.0f, -1 },
    { "TIME", 24, "gtime", 10.0f, 1000.0f, -1 },
    { "FEEDBACK", 25, "gfb", 0.0f, 0.95f, -1 },
    { "GR PITCH", 26, "gpitch", -12.0f, 12.0f, -1 },
    { "SPRAY", 27, "gspray", 0.0f, 1.0f, -1 },
    { "PAN", 28, "pan", -1.0f, 1.0f, -1 },
    { "AUTO RATE", 29, "panrate", 0.0f, 10.0f, -1 },
    { "AUTO DEPTH", 30, "pandep", 0.0f, 1.0f, -1 },
};
} // namespace

//==============================================================================
TEST_F (EditorBehaviourTest, EveryKnobWritesItsSlotAndParameterAndOnlyItsOwnReadout)
{
    // The loop below pairs knobs()[i] with knobCases[i], so a count mismatch would check every
    // later knob against the wrong row.
    ASSERT_EQ (knobs().size(), std::size (knobCases));

    for (size_t i = 0; i < std::size (knobCases); ++i)
    {
        const auto& c = knobCases[i];
        SCOPED_TRACE (c.caption);
        auto& k = *knobs()[i];

        // Between two parameter steps, so the slot and the parameter tell apart.
        const auto value = c.minimum + (c.maximum - c.minimum) * 0.3337f;
        // RATE's knob holds a position and the slot holds the rate that position stands for. Every
        // other knob stores its value unchanged.
        const auto stored = c.slot == ParamSlot::rate ? ParameterLaws::rateFromPosition (value) : value;
        auto& p = parameter (c.parameterId);
        // A round trip through the normalised form snaps the value to the parameter's step. The
        // host parameter then holds this stepped value, while the slot keeps the unrounded one.
        const auto stepped = p.convertFrom0to1 (p.convertTo0to1 (stored));

        const auto textsBefore = readouts();
        const auto slotsBefore = slots();
        forgetWhatWasHeard();

        k.setValue (value);

        // An exact comparison: the table receives the knob's value unrounded, unlike the parameter
        // on the next line.
        EXPECT_EQ (slot (c.slot), stored);
        EXPECT_FLOAT_EQ (plain (c.parameterId), stepped);
        // Exactly one parameter may hear anything, so a knob wired to a neighbour's parameter, or
        // to two parameters, fails here.
        EXPECT_EQ (parametersThatHeardAnything(), std::set<juce::String> { c.parameterId });

        // Every slot except the knob's own must keep its earlier value.
        for (int s = 0; s < ParamSlot::count; ++s)
        {
            if (s != c.slot)
            {
                EXPECT_EQ (slot (s), slotsBefore[(size_t) s]) << "slot " << s;
            }
        }

        const auto textsAfter = readouts();
        // A row with readout -1 never matches r, so for those knobs every label must stay as it
        // was.
        for (int r = 0; r < 19; ++r)
        {
            if (r == c.readout)
                EXPECT_NE (textsAfter[(size_t) r], textsBefore[(size_t) r]);
            else
                EXPECT_EQ (textsAfter[(size_t) r], textsBefore[(size_t) r]) << "readout " << r;
        }
    }
}

// Every knob, the nine without readouts included, must bracket its drag change in one host gesture
// and notify no other parameter.
TEST_F (EditorBehaviourTest, EveryKnobDragIsInsideAHostGesture)
{
    for (size_t i = 0; i < std::size (knobCases); ++i)
    {
        const auto& c = knobCases[i];
        SCOPED_TRACE (c.caption);
        auto& k = *knobs()[i];
        // Starts the knob mid-range without any callbacks, so a one-pixel move cannot be cut off
        // at either end of the range.
        k.setValueSilently ((c.minimum + c.maximum) * 0.5f);
        forgetWhatWasHeard();

        // One pixel up: a single drag event between the press and the release.
        dragKnob (k, { 49 });

        // Expected order: the press opens the gesture, the single pixel gives one change, and the
        // release closes it.
        EXPECT_EQ (heard (c.parameterId), (std::vector<std::string> { "begin", "change", "end" }));
        EXPECT_EQ (parametersThatHeardAnything(), std::set<juce::String> { c.parameterId });
    }
}

// Covers the AMOUNT knob's gesture bracketing for dragging, single wheel notches, notches at the
// end of the range, notches while held, and a click with no movement.
TEST_F (EditorBehaviourTest, AmountDragIsOneGestureWithOneChangePerStepAndEachWheelNotchOneOfItsOwn)
{
    auto& amount = knob (0);

    // Three drag events of one pixel each, so the host hears three changes inside one gesture.
    dragKnob (amount, { 49, 48, 47 });

    // 6/270 under the hand; let go, it settles on the parameter's step, which the host has already.
    EXPECT_EQ (heard ("amount"), (std::vector<std::string> { "begin", "change", "change", "change", "end" }));
    // Three pixels at 2/270 each is 6/270, about 0.0222. With a step of 0.01 the parameter holds
    // 0.02.
    EXPECT_FLOAT_EQ (plain ("amount"), 0.02f);
    // After release the knob shows the parameter's step, and the table and the pad's Y value agree
    // with it exactly.
    EXPECT_EQ (amount.getValue(), plain ("amount"));
    EXPECT_EQ (slot (ParamSlot::amount), amount.getValue());
    EXPECT_EQ (Access::xyPad (*editor).getYValue(), amount.getValue());
    // At the step 0.02 the percentage is whole, so the readout prints no decimals.
    EXPECT_EQ (readout (0), "Intensity: 2%");

    forgetWhatWasHeard();
    // A positive deltaY of 0.5 stands for one notch up.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    amount.mouseWheelMove (mouseEventAt (amount, { 40.0f, 50.0f }), wheel);

    // A notch with no hand on the knob opens and closes its own gesture around its single change.
    EXPECT_EQ (heard ("amount"), (std::vector<std::string> { "begin", "change", "end" }));

    // A notch at the end of the range changes nothing and touches nothing.
    amount.setValue (1.0f);
    // The knob is already at its maximum, so the notch below has nowhere to go.
    forgetWhatWasHeard();
    // With no change to report, no gesture is opened either: the log stays empty.
    amount.mouseWheelMove (mouseEventAt (amount, { 40.0f, 50.0f }), wheel);
    EXPECT_TRUE (heard ("amount").empty());

    // Notches under a held knob belong to the hand's gesture: the host never hears one nested.
    amount.setValue (0.5f);
    forgetWhatWasHeard();
    // The press opens the gesture. Both notches report changes inside it, and only the release
    // closes it.
    amount.mouseDown (mouseEventAt (amount, { 40.0f, 50.0f }));
    amount.mouseWheelMove (mouseEventAt (amount, { 40.0f, 50.0f }), wheel);
    amount.mouseWheelMove (mouseEventAt (amount, { 40.0f, 50.0f }), wheel);
    amount.mouseUp (mouseEventAt (amount, { 40.0f, 50.0f }));
    EXPECT_EQ (heard ("amount"), (std::vector<std::string> { "begin", "change", "change", "end" }));

    // A press and release without movement brackets nothing but an empty gesture.
    forgetWhatWasHeard();
    // A press and a release at the same point, with no movement.
    amount.mouseDown (mouseEventAt (amount, { 40.0f, 50.0f }));
    amount.mouseUp (mouseEventAt (amount, { 40.0f, 50.0f }));
    EXPECT_EQ (heard ("amount"), (std::vector<std::string> { "begin", "end" }));
}

TEST_F (EditorBehaviourTest, RatePositionBecomesTheRateInTheTableAndTheHost)
{
    auto& rate = knob (1);
    // The default rate of 1.0 Hz already sits at position 0.5, so the knob first moves to 0.25,
    // which makes the move to 0.5 a real change.
    rate.setValue (0.25f);
    rate.setValue (0.5f);

    // Position 0.5 maps to exactly 1.0 Hz, the same pair the RateLaw test lists.
    EXPECT_EQ (slot (ParamSlot::rate), 1.0f);
    EXPECT_EQ (plain ("rate"), 1.0f);
    EXPECT_EQ (readout (1), "Speed: 1.0 Hz");
    // The pad's X axis holds the knob's position, not the rate in Hz.
    EXPECT_EQ (Access::xyPad (*editor).getXValue(), 0.5f);
}

TEST_F (EditorBehaviourTest, PadTopLeftSetsSlowestRateAndFullAmountAndMovesBothKnobs)
{
    auto& pad = Access::xyPad (*editor);
    // The pad needs a laid-out size; with zero width a press could not map to a value.
    ASSERT_GT (pad.getWidth(), 0);

    // The top-left corner is x = 0, the slowest rate, and y = 0, the top of the pad, which stands
    // for full amount.
    pad.mouseDown (mouseEventAt (pad, { 0.0f, 0.0f }));

    EXPECT_EQ (knob (1).getValue(), 0.0f);
    EXPECT_EQ (knob (0).getValue(), 1.0f);
    // Position 0 maps to the bottom of the rate range, 0.1 Hz.
    EXPECT_FLOAT_EQ (slot (ParamSlot::rate), 0.1f);
    EXPECT_EQ (slot (ParamSlot::amount), 1.0f);
    EXPECT_FLOAT_EQ (plain ("rate"), 0.1f);
    EXPECT_EQ (plain ("amount"), 1.0f);
    EXPECT_EQ (pad.getXValue(), 0.0f);
    EXPECT_EQ (pad.getYValue(), 1.0f);
    EXPECT_EQ (readout (0), "Intensity: 100%");
    EXPECT_EQ (readout (1), "Speed: 0.10 Hz");
    // The pad writes both parameters and nothing else.
    EXPECT_EQ (parametersThatHeardAnything(), (std::set<juce::String> { "amount", "rate" }));
}

//==============================================================================
TEST_F (EditorBehaviourTest, EngineButtonsLightOneLatchAndTrigger)
{
    // Collects the indices of the six engine buttons that are lit, so one check covers which
    // button is on and that only one is.
    const auto lit = [this]
    {
        std::vector<int> on;
        for (int i = 0; i < 6; ++i)
            if (Access::modeButton (*editor, i).getToggleState())
                on.push_back (i);
        return on;
    };

    // A dark button while another is lit: the new one lights, the old one goes dark.
    click (Access::modeButton (*editor, 2));
    // The trigger flag is cleared after the first click, so the check below only sees what the
    // second click requested.
    processor->triggerRequested = false;
    click (Access::modeButton (*editor, 4));

    EXPECT_EQ (lit(), std::vector<int> { 4 });
    // The engine is stored as its button index.
    EXPECT_EQ (slot (ParamSlot::mode), 4.0f);
    EXPECT_EQ (processor->modeParam->get(), 4);
    EXPECT_TRUE (processor->modeLatched.load());
    EXPECT_TRUE (processor->triggerRequested.load());

    // The lit button: it goes dark and un-latches; the engine and the trigger stay.
    processor->triggerRequested = false;
    click (Access::modeButton (*editor, 4));

    // Clicking the lit button leaves no button lit, while the engine number stays 4 in both the
    // slot and the parameter.
    EXPECT_EQ (lit(), std::vector<int> {});
    EXPECT_EQ (slot (ParamSlot::mode), 4.0f);
    EXPECT_EQ (processor->modeParam->get(), 4);
    EXPECT_FALSE (processor->modeLatched.load());
    EXPECT_FALSE (processor->triggerRequested.load());

    // The engine the parameter already holds: nothing reaches the host, the rest as usual.
    forgetWhatWasHeard();
    // The parameter still holds 4 from before, so relighting the button sends nothing to the host
    // but still latches and requests a trigger.
    click (Access::modeButton (*editor, 4));

    EXPECT_EQ (lit(), std::vector<int> { 4 });
    EXPECT_TRUE (heard ("mode").empty());
    EXPECT_TRUE (processor->modeLatched.load());
    EXPECT_TRUE (processor->triggerRequested.load());
}

TEST_F (EditorBehaviourTest, FreezeAndReverseGoThroughTheirParametersWithoutReadouts)
{
    // The order matches freezeReverseButton's index and the slot offset, so reverse is at slot
    // freeze + 1.
    const char* ids[] { "freeze", "reverse" };

    for (int k = 0; k < 2; ++k)
    {
        SCOPED_TRACE (ids[k]);
        auto& button = Access::freezeReverseButton (*editor, k);
        const auto texts = readouts();

        // The first click turns the button on, and the slot and the parameter both become 1.
        click (button);
        EXPECT_EQ (slot (ParamSlot::freeze + k), 1.0f);
        EXPECT_EQ (plain (ids[k]), 1.0f);

        // The second click turns it off again, and both return to 0; no readout changes on either
        // click.
        click (button);
        EXPECT_EQ (slot (ParamSlot::freeze + k), 0.0f);
        EXPECT_EQ (plain (ids[k]), 0.0f);
        EXPECT_EQ (readouts(), texts);
    }
}

TEST_F (EditorBehaviourTest, FilterToggleWritesOnlySlot33AndIgnoresARestoredSlot)
{
    auto& toggle = Access::filterToggle (*editor);
    // A fresh editor starts with the filter toggle off.
    ASSERT_FALSE (toggle.getToggleState());
    const auto texts = readouts();

    click (toggle);

    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_EQ (toggle.getButtonText(), "FILTER ON");
    EXPECT_EQ (slot (ParamSlot::filterOn), 1.0f);
    // No recorder hears anything, so the toggle writes only the table and no host parameter.
    EXPECT_TRUE (parametersThatHeardAnything().empty());
    EXPECT_EQ (readouts(), texts);

    // A restored state turns the filter off behind the editor's back; the toggle keeps its own.
    juce::MemoryBlock filterOffState;
    // A fresh processor's state has the filter off, which makes it a ready-made state for
    // switching the filter off from outside.
    std::make_unique<TorvaneProcessor>()->getStateInformation (filterOffState);
    processor->setStateInformation (filterOffState.getData(), (int) filterOffState.getSize());
    ASSERT_EQ (slot (ParamSlot::filterOn), 0.0f);
    // A timer tick does not copy slot 33 back into the toggle, so the toggle keeps showing on
    // although the table holds 0.
    editor->timerCallback();

    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_EQ (toggle.getButtonText(), "FILTER ON");

    // The click flips the toggle's own state, on to off, and writes that to the slot. The table's
    // earlier value plays no part.
    click (toggle);
    EXPECT_EQ (toggle.getButtonText(), "FILTER OFF");
    EXPECT_EQ (slot (ParamSlot::filterOn), 0.0f);
}

TEST_F (EditorBehaviourTest, TempoDivisionDimsTheRateKnobAndClearingRestoresIt)
{
    auto& bar = Access::tempoSyncBar (*editor);
    // Presses inside a cell of the tempo bar at x = cell × 16.2 + 7, which is 39.4 for cell 2, and
    // at a height of 7.
    const auto pressCell = [&bar] (int cell)
    {
        bar.mouseDown (mouseEventAt (bar, { (float) cell * 16.2f + 7.0f, 7.0f }));
    };

    // Pressing cell 2 selects division 2 and dims the RATE knob to 45% alpha.
    pressCell (2);
    EXPECT_EQ (processor->syncDivision.load(), 2);
    EXPECT_NEAR (knob (1).getAlpha(), 0.45f, 0.5f / 255.0f); // JUCE keeps alpha as a byte

    // Pressing the selected cell again clears the division to -1, and the knob returns to full
    // alpha.
    pressCell (2);
    EXPECT_EQ (processor->syncDivision.load(), -1);
    EXPECT_EQ (knob (1).getAlpha(), 1.0f);
    // Neither the division nor the dimming reaches any host parameter.
    EXPECT_TRUE (parametersThatHeardAnything().empty());
}

//==============================================================================
TEST_F (EditorBehaviourTest, RandomizeStaysInItsRangesAndTouchesNothingElse)
{
    // Things RANDOMIZE must leave alone, set away from their defaults.
    for (size_t i = 4; i < std::size (knobCases); ++i)
        knobs()[i]->setValue (knobCases[i].minimum + (knobCases[i].maximum - knobCases[i].minimum) * 0.61f);
    // Auto trigger and the sync division are set away from their defaults, so a randomize that
    // touched them would show up.
    processor->setParameterValue (ParamSlot::autoTrigger, 1.0f);
    processor->syncDivision = 3;

    // Collects the distinct amounts drawn, to show that repeated clicks keep producing new values.
    std::set<float> amounts;

    for (int round = 0; round < 300; ++round)
    {
        // Alternates the latch between rounds and sets the trigger flag to its opposite, so both
        // combinations are seen and a randomize that wrote either flag would be caught.
        const bool latched = round % 2 == 0;
        processor->modeLatched = latched;
        processor->triggerRequested = ! latched;

        // Snapshots of the table and of the knobs after the first four, taken before each click,
        // so every round is compared with its own starting point.
        const auto slotsBefore = slots();
        std::vector<float> otherKnobs;
        for (size_t i = 4; i < std::size (knobCases); ++i)
            otherKnobs.push_back (knobs()[i]->getValue());

        click (Access::randomizeButton (*editor));

        const auto amount = slot (ParamSlot::amount);
        const auto rate = slot (ParamSlot::rate);
        const auto crush = slot (ParamSlot::crush);
        const auto pitch = slot (ParamSlot::pitch);
        const auto engine = slot (ParamSlot::mode);
        amounts.insert (amount);

        // Ranges for the randomized values: amount [0, 1), rate [0.1, 10) Hz, crush [0, 0.7),
        // pitch [-12, 12), and the engine a whole number from 0 to 5.
        ASSERT_TRUE (amount >= 0.0f && amount < 1.0f) << amount;
        ASSERT_TRUE (rate >= 0.1f && rate < 10.0f) << rate;
        ASSERT_TRUE (crush >= 0.0f && crush < 0.7f) << crush;
        ASSERT_TRUE (pitch >= -12.0f && pitch < 12.0f) << pitch;
        ASSERT_TRUE (engine == std::floor (engine) && engine >= 0.0f && engine <= 5.0f) << engine;

        EXPECT_EQ (knob (0).getValue(), amount);
        // The RATE knob shows the position whose rate is exactly the drawn rate.
        EXPECT_EQ (ParameterLaws::rateFromPosition (knob (1).getValue()), rate);
        EXPECT_EQ (knob (2).getValue(), crush);
        EXPECT_EQ (knob (3).getValue(), pitch);
        EXPECT_EQ (Access::xyPad (*editor).getXValue(), knob (1).getValue());
        EXPECT_EQ (Access::xyPad (*editor).getYValue(), amount);
        EXPECT_EQ (processor->modeParam->get(), (int) engine);
        // The pitch parameter holds the step of the drawn pitch, while the slot keeps the
        // unrounded value.
        EXPECT_FLOAT_EQ (plain ("pitch"), parameter ("pitch").convertFrom0to1 (parameter ("pitch").convertTo0to1 (pitch)));

        // Right after the click the drawn engine's button is lit, whether or not an engine was
        // latched before; the next test shows what a timer tick does with that.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (Access::modeButton (*editor, i).getToggleState(), i == (int) engine);

        EXPECT_EQ (processor->modeLatched.load(), latched);
        EXPECT_EQ (processor->triggerRequested.load(), ! latched);

        // Slots after pitch, except mode, must keep their values, so randomize writes only slots 0
        // to 3 and the engine.
        for (int s = 0; s < ParamSlot::count; ++s)
        {
            if (s > ParamSlot::pitch && s != ParamSlot::mode)
            {
                ASSERT_EQ (slot (s), slotsBefore[(size_t) s]) << "slot " << s;
            }
        }

        for (size_t i = 4; i < std::size (knobCases); ++i)
            ASSERT_EQ (knobs()[i]->getValue(), otherKnobs[i - 4]) << knobCases[i].caption;
    }

    EXPECT_EQ (processor->syncDivision.load(), 3);
    // More than 250 distinct amounts over 300 clicks shows that each click draws anew instead of
    // repeating a value.
    EXPECT_GT (amounts.size(), 250u) << "clicks keep drawing new values";
}

TEST_F (EditorBehaviourTest, RandomizedEngineStaysLitOnlyWhileAnEngineIsLatched)
{
    // No engine is latched at this point, so after the tick every engine button must be dark, the
    // randomized one included.
    click (Access::randomizeButton (*editor));
    editor->timerCallback();
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE (Access::modeButton (*editor, i).getToggleState());

    // Latching engine 0 first means the tick afterwards keeps the randomized engine's button lit.
    click (Access::modeButton (*editor, 0));
    click (Access::randomizeButton (*editor));
    // Read from the table after the click, because that is the engine the tick has to show.
    const auto engine = (int) slot (ParamSlot::mode);
    editor->timerCallback();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (Access::modeButton (*editor, i).getToggleState(), i == engine);
}

//==============================================================================
TEST_F (EditorBehaviourTest, TimerFollowsTheTempoSyncedRatePinnedToTheKnobsEnd)
{
    // The play head gives the processor a tempo, without which a tempo-synced division has nothing
    // to compute a rate from.
    FixedTempoPlayHead playHead;
    processor->setPlayHead (&playHead);
    processor->prepareToPlay (44100.0, 64);

    auto& bar = Access::tempoSyncBar (*editor);
    // x = 70 falls in cell 4, between 4 × 16.2 = 64.8 and 5 × 16.2 = 81.
    bar.mouseDown (mouseEventAt (bar, { 70.0f, 7.0f }));
    ASSERT_EQ (processor->syncDivision.load(), 4);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    // One block turns the tempo and the division into a rate and writes it to the rate slot: 16 Hz
    // here, above the knob's 10 Hz top.
    processor->processBlock (buffer, midi);
    ASSERT_EQ (slot (ParamSlot::rate), 16.0f);

    forgetWhatWasHeard();
    // The tick shows the synced rate on the RATE knob. 16 Hz is beyond the knob's range, so the
    // knob, the pad and the readout stop at position 1, 10 Hz, and nothing is sent back to the
    // host.
    editor->timerCallback();

    EXPECT_EQ (knob (1).getValue(), 1.0f);
    EXPECT_EQ (Access::xyPad (*editor).getXValue(), 1.0f);
    EXPECT_EQ (readout (1), "Speed: 10 Hz");
    EXPECT_TRUE (parametersThatHeardAnything().empty());

    // The play head is a local object, so the processor must stop pointing at it before it goes
    // out of scope.
    processor->setPlayHead (nullptr);
}

// With no audio running no block takes the parameters into the table: what the host set shows all
// the same, since it is what the next block plays.
TEST_F (EditorBehaviourTest, TimerBringsEveryParameterIntoItsControlWithoutTellingTheHost)
{
    // A different point of its range for every knob, so a knob that follows a neighbour's
    // parameter (LOW WIDTH and MID WIDTH, DEPTH and MODE, GRAIN MIX and SPRAY share a range)
    // shows up.
    const auto fraction = [] (size_t knobIndex) { return 0.05f + 0.03f * (float) knobIndex; };
    // Writes through setValueNotifyingHost in plain units, as host automation would. The table
    // only receives the value from a block, or here from the timer.
    const auto setParameter = [this] (const juce::String& parameterId, float value)
    {
        auto& p = parameter (parameterId);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    };

    for (size_t i = 0; i < std::size (knobCases); ++i)
    {
        const auto& c = knobCases[i];
        const auto value = c.minimum + (c.maximum - c.minimum) * fraction (i);
        // RATE gets the rate its position fraction stands for, so its knob can be checked in
        // positions.
        setParameter (c.parameterId, c.slot == ParamSlot::rate ? ParameterLaws::rateFromPosition (fraction (i)) : value);
    }
    setParameter ("mode", 2.0f);
    setParameter ("freeze", 1.0f);
    // The latch is set so that the engine button for mode 2 is expected to light.
    processor->modeLatched = true;

    int callbacks = 0;
    // Counts every knob callback. The timer has to set the knobs silently, or a refresh would
    // write back to the parameters.
    for (auto* k : knobs())
        k->onValueChange = [&callbacks] (float) { ++callbacks; };
    // Clears what the setup writes caused, so the checks after the tick only see the tick itself.
    forgetWhatWasHeard();

    editor->timerCallback();

    for (size_t i = 0; i < std::size (knobCases); ++i)
    {
        const auto& c = knobCases[i];
        if (c.slot == ParamSlot::rate)
        {
            // RATE is compared through the rate law, because the knob holds a position while the
            // parameter holds Hz.
            EXPECT_FLOAT_EQ (ParameterLaws::rateFromPosition (knobs()[i]->getValue()), plain (c.parameterId));
        }
        else
        {
            // A tolerance of 0.6% of the range allows for snapping to the parameter's step, but is
            // narrower than the 3% gap between neighbouring rows, so a knob showing a neighbour's
            // parameter fails.
            EXPECT_NEAR (knobs()[i]->getValue(), c.minimum + (c.maximum - c.minimum) * fraction (i), 0.006f * (c.maximum - c.minimum))
                << c.caption;
            // Exact: the knob shows the stepped value the parameter holds.
            EXPECT_EQ (knobs()[i]->getValue(), plain (c.parameterId)) << c.caption;
        }
    }

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (Access::modeButton (*editor, i).getToggleState(), i == 2);
    EXPECT_TRUE (Access::freezeReverseButton (*editor, 0).getToggleState());
    EXPECT_FALSE (Access::freezeReverseButton (*editor, 1).getToggleState());
    EXPECT_EQ (Access::xyPad (*editor).getXValue(), knob (1).getValue());
    EXPECT_EQ (Access::xyPad (*editor).getYValue(), plain ("amount"));
    // Amount sits on a 0.01 step here, so its percentage is whole and the readout prints it with
    // no decimals.
    EXPECT_EQ (readout (0), "Intensity: " + juce::String ((double) (plain ("amount") * 100.0f), 0) + "%");
    // MODE's fraction is 0.05 + 0.03 × 16 = 0.53, which lies between 0.33 and 0.66 and so reads
    // HPF, matching the thresholds in ReadoutFormats.
    EXPECT_EQ (readout (16), "Mode: HPF");

    EXPECT_EQ (callbacks, 0);
    EXPECT_TRUE (parametersThatHeardAnything().empty());

    // Without a latched engine every engine button goes dark, whatever the engine.
    processor->modeLatched = false;
    // Same parameters, now unlatched: the tick darkens all six engine buttons although mode is
    // still 2.
    editor->timerCallback();
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE (Access::modeButton (*editor, i).getToggleState());
}

// With no audio running: a restored value between two steps shows as the step its parameter
// holds, one outside a knob's range as the range's nearest end.
TEST_F (EditorBehaviourTest, RestoredValuesShowAsWhatTheirParametersHold)
{
    // A state written by hand: this program never saves such values.
    juce::XmlElement element ("TorvaneState");
    // Amount 0.12345 lies between steps, and its parameter holds 0.12.
    element.setAttribute ("p0", 0.12345);
    // Cutoff 50000 is above the top of the range and is held at 20000.
    element.setAttribute ("p12", 50000.0);
    // 0.05 Hz is below the 0.1 Hz bottom, so the knob shows position 0.
    element.setAttribute ("p1", 0.05);
    // Pitch -30 is held at -12 semitones.
    element.setAttribute ("p3", -30.0);
    juce::MemoryBlock state;
    // Wraps the XML the way JUCE's binary state helpers do, so setStateInformation reads it like a
    // saved state.
    juce::AudioProcessor::copyXmlToBinary (element, state);
    processor->setStateInformation (state.getData(), (int) state.getSize());

    editor->timerCallback();

    // Exact float equality: the knob takes the parameter's stepped value, not the restored value.
    EXPECT_EQ (knob (0).getValue(), 0.12f);
    EXPECT_EQ (readout (0), "Intensity: 12%");
    EXPECT_EQ (Access::xyPad (*editor).getYValue(), 0.12f);
    EXPECT_EQ (knob (12).getValue(), 20000.0f);
    EXPECT_EQ (readout (12), "Cutoff: 20.0k");
    EXPECT_EQ (knob (1).getValue(), 0.0f);
    EXPECT_EQ (readout (1), "Speed: 0.10 Hz");
    EXPECT_EQ (readout (3), "Pitch: -12.0 st");
}

//==============================================================================
namespace
{
/** The editor over a running processor: a block goes by between each user event and the timer's
    next tick, as it does while a host plays, unless the audio is switched off. */
struct EditorWithAudioTest : EditorBehaviourTest
{
    // When false, settle skips the block, as it is while a host has stopped the audio.
    bool audioRunning = true;

    void SetUp() override
    {
        EditorBehaviourTest::SetUp();
        // Prepares the processor at 44.1 kHz with 64-sample blocks, the size block() uses.
        processor->prepareToPlay (44100.0, 64);
    }

    // Runs one silent stereo 64-sample block, with MIDI if given, so the processor copies the
    // parameters into its table.
    void block (juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        processor->processBlock (buffer, midi);
    }

    // The block runs before the tick, so the tick sees what the block wrote.
    void settle()
    {
        if (audioRunning)
            block();
        editor->timerCallback();
    }

    /** The pad shows what the RATE and AMOUNT knobs show. */
    void expectPadOnTheKnobs()
    {
        // The pad has no value of its own to check: its X must equal RATE's position and its Y the
        // amount knob.
        EXPECT_EQ (Access::xyPad (*editor).getXValue(), knob (1).getValue());
        EXPECT_EQ (Access::xyPad (*editor).getYValue(), knob (0).getValue());
    }

    /** Ends a drag begun by dragHeldSettlingEachPixel where it stands. */
    void release (RotaryKnob& k) { k.mouseUp (mouseEventAt (k, { 40.0f, 50.0f })); }

    /** Whole pixels, one drag event each, upwards when positive; the mouse stays down. */
    void dragHeldSettlingEachPixel (RotaryKnob& k, int pixels)
    {
        // The mouse stays down after the loop; the caller ends the drag with release.
        k.mouseDown (mouseEventAt (k, { 40.0f, 50.0f }));
        for (int i = 1; i <= std::abs (pixels); ++i)
        {
            // Each drag event moves one more pixel from y = 50: up for positive counts, down
            // otherwise. For example, -8 gives y = 51 to 58.
            k.mouseDrag (mouseEventAt (k, { 40.0f, 50.0f - (float) (pixels > 0 ? i : -i) }));
            // A block and a tick after every pixel, so a value the timer wrote back under the hand
            // would carry into the next pixel.
            settle();
        }
    }

    // One notch at a time, ±0.5 deltaY each, with a block and a tick after every notch.
    void wheelSettlingEachStep (RotaryKnob& k, int steps)
    {
        for (int i = 0; i < std::abs (steps); ++i)
        {
            k.mouseWheelMove (mouseEventAt (k, { 40.0f, 50.0f }), ComponentTestSupport::wheel (0.0f, steps > 0 ? 0.5f : -0.5f));
            settle();
        }
    }

    // The writers other than the editor, each setting the amount and the rate.
    void automate (float amount, float rate)
    {
        // Host automation: both parameters are set in plain units through their normalised form,
        // and the host is notified.
        processor->amountParam->setValueNotifyingHost (processor->amountParam->convertTo0to1 (amount));
        processor->rateParam->setValueNotifyingHost (processor->rateParam->convertTo0to1 (rate));
    }

    // Controller 1 is sent with the amount value and controller 74 with the rate value, both on
    // channel 1 at the block's first sample.
    void blockWithControllers (int amountController, int rateController)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, amountController), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, rateController), 0);
        block (midi);
    }

    // Builds a saved state from another processor that has only these two values set, and loads it
    // into the fixture's processor.
    void restore (float amount, float rate)
    {
        auto other = std::make_unique<TorvaneProcessor>();
        other->setParameterValue (ParamSlot::amount, amount);
        other->setParameterValue (ParamSlot::rate, rate);
        juce::MemoryBlock state;
        other->getStateInformation (state);
        processor->setStateInformation (state.getData(), (int) state.getSize());
    }

    /** What the knob of a row shows for its parameter's current value. */
    float parameterInKnobUnits (const KnobCase& c)
    {
        // RATE's parameter is turned into a position; every other parameter is already in knob
        // units.
        const auto value = plain (c.parameterId);
        return c.slot == ParamSlot::rate ? ParameterLaws::positionFromRate (value) : value;
    }

    /** The knob and the pad show what plays from the next block on: the parameter's value,
        which a running block has also put into the table. */
    void expectShowingWhatPlays (const KnobCase& c, RotaryKnob& k)
    {
        // RATE's position stands for its rate up to the rounding of the rate law.
        const auto plays = plain (c.parameterId);
        // FLOAT_EQ for RATE, because the position-to-rate round trip rounds.
        if (c.slot == ParamSlot::rate)
        {
            EXPECT_FLOAT_EQ (ParameterLaws::rateFromPosition (k.getValue()), plays);
            // Without audio no block has run, so the table may still hold an older value; it is
            // only checked when blocks ran.
            if (audioRunning)
            {
                EXPECT_FLOAT_EQ (slot (c.slot), plays);
            }
        }
        else
        {
            EXPECT_EQ (k.getValue(), plays);
            if (audioRunning)
            {
                EXPECT_EQ (slot (c.slot), plays);
            }
        }
        expectPadOnTheKnobs();
    }
};
} // namespace

// Every block brings a knob's value back into the table rounded to its parameter's step. Were the
// timer to copy that back under the hand, a drag would go on from the rounded value, one step per
// pixel.
TEST_F (EditorWithAudioTest, WhileHeldAKnobFollowsTheHandWithBlocksAsWithout)
{
    // One row per gesture: where it starts, how far it drags, and the value the knob should hold
    // at the end while the hand is still down.
    struct Case
    {
        const char* gesture;
        int knob;
        float start;
        int dragPixels; // upwards when positive
        float expected;
        const char* readoutText; // nullptr: the knob has none
    };

    // Each pixel is 2/270 of the range. AMOUNT: 30 × 2/270 = 0.2222. PITCH: 8 pixels on a range of
    // 24 is −1.422. FEEDBACK: 30 pixels down from 0.95 leaves 0.95 × 210/270 = 0.739.
    const Case cases[] {
        { "30-pixel drag up on AMOUNT", 0, 0.0f, 30, 60.0f / 270.0f, "Intensity: 22.2222%" },
        { "4-pixel drag up on RATE from 0.10 Hz", 1, 0.0f, 4, 8.0f / 270.0f, "Speed: 0.11 Hz" },
        { "8-pixel drag down on PITCH", 3, 0.0f, -8, -24.0f * 16.0f / 270.0f, "Pitch: -1.4 st" },
        { "30-pixel drag down on FEEDBACK from its top", 22, 0.95f, -30, 0.95f * 210.0f / 270.0f, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gesture);
        auto& k = knob (c.knob);
        const auto& row = knobCases[(size_t) c.knob];
        std::vector<float> reached;

        // The same gesture runs without blocks and then with blocks, and both must end on the same
        // value.
        for (const bool running : { false, true })
        {
            SCOPED_TRACE (running ? "with blocks" : "without blocks");
            audioRunning = running;
            k.setValue (c.start);
            settle();

            dragHeldSettlingEachPixel (k, c.dragPixels);
            settle();

            reached.push_back (k.getValue());
            // While held, the knob keeps the hand's value to within 1e-5 of the range, not the
            // parameter's step.
            EXPECT_NEAR (k.getValue(), c.expected, 1e-5f * (row.maximum - row.minimum));
            expectPadOnTheKnobs();
            if (c.readoutText != nullptr)
            {
                // Held, the readout prints the hand's value with its decimals, for example
                // 22.2222%.
                EXPECT_EQ (readout (row.readout), juce::String (c.readoutText));
            }
            // The release closes the gesture before the next run starts from c.start.
            release (k);
        }

        // Blocks in between the pixels do not move the held knob off the path it takes without
        // them.
        EXPECT_EQ (reached[1], reached[0]);
    }
}

// Let go, a knob shows the parameter's step that plays, not the hand's value between two steps.
TEST_F (EditorWithAudioTest, LetGoAKnobOrThePadShowsTheStepTheEngineUses)
{
    // A gesture, the steps the touched knobs must show in knob units after release, and the
    // readout texts that go with them.
    struct Case
    {
        const char* name;
        std::function<void (EditorWithAudioTest&)> gesture;
        std::vector<std::pair<int, float>> knobsAndSteps; // in knob units
        std::vector<std::pair<int, const char*>> readoutTexts;
    };

    // Builds a gesture that starts a knob at a value, settles, drags it pixel by pixel while held,
    // and then lets go.
    const auto drag = [] (int knobIndex, float start, int pixels)
    {
        return [=] (EditorWithAudioTest& t)
        {
            auto& k = t.knob (knobIndex);
            k.setValue (start);
            t.settle();
            t.dragHeldSettlingEachPixel (k, pixels);
            t.release (k);
        };
    };

    // 60 pixels on BIT CRUSH give 120/270 = 0.444, step 0.44. One pixel on RATE is position 2/270,
    // whose rate rounds back to 0.10 Hz, so position 0. LOW WIDTH reaches 0.5 + 6/270 = 0.522,
    // step 0.52. LOW FREQ moves 19980 × 2/270 = 148, which already sits on a step.
    const Case cases[] {
        { "30-pixel drag up on AMOUNT", drag (0, 0.0f, 30), { { 0, 0.22f } }, { { 0, "Intensity: 22%" } } },
        { "60-pixel drag up on BIT CRUSH", drag (2, 0.0f, 60), { { 2, 0.44f } }, { { 2, "Crush: 44%" } } },
        { "1-pixel drag up on RATE from 0.10 Hz", drag (1, 0.0f, 1), { { 1, 0.0f } }, { { 1, "Speed: 0.10 Hz" } } },
        { "4-pixel drag up on RATE from 0.10 Hz", drag (1, 0.0f, 4), { { 1, ParameterLaws::positionFromRate (0.11f) } }, {} },
        { "8-pixel drag down on PITCH", drag (3, 0.0f, -8), { { 3, -1.42f } }, { { 3, "Pitch: -1.4 st" } } },
        { "3-pixel drag up on LOW WIDTH", drag (5, 0.5f, 3), { { 5, 0.52f } }, { { 5, "LOW W: 0.52" } } },
        { "1-pixel drag up on LOW FREQ", drag (4, 200.0f, 1), { { 4, 200.0f + 19980.0f * 2.0f / 270.0f } }, {} },
        { "30-pixel drag down on FEEDBACK from its top", drag (22, 0.95f, -30), { { 22, 0.74f } }, {} },
        { "a press and drag on the pad", [] (EditorWithAudioTest& t)
          {
              // Pixel (5, 214) of the 330 x 276 pad: 0.1072 Hz and 0.2246.
              auto& pad = Access::xyPad (*t.editor);
              // The pixel-to-value numbers in the comment above depend on this exact pad size.
              ASSERT_EQ (pad.getWidth(), 330);
              ASSERT_EQ (pad.getHeight(), 276);
              // The press lands elsewhere first, so the drag to (5, 214) is a real move.
              pad.mouseDown (mouseEventAt (pad, { 33.0f, 193.0f }));
              t.settle();
              pad.mouseDrag (mouseEventAt (pad, { 5.0f, 214.0f }));
              t.settle();

              // Held, the pad keeps both knobs on the hand.
              EXPECT_EQ (t.knob (0).getValue(), 1.0f - 214.0f / 276.0f);
              // Held, the knobs take the pad's exact fractions, 5/330 across and 1 − 214/276 up,
              // with no snapping yet.
              EXPECT_EQ (t.knob (1).getValue(), 5.0f / 330.0f);
              t.expectPadOnTheKnobs();
              pad.mouseUp (mouseEventAt (pad, { 5.0f, 214.0f }));
          },
          { { 0, 0.22f }, { 1, ParameterLaws::positionFromRate (0.11f) } }, { { 0, "Intensity: 22%" }, { 1, "Speed: 0.11 Hz" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        for (const bool running : { false, true })
        {
            SCOPED_TRACE (running ? "with blocks" : "without blocks");
            audioRunning = running;
            // Each gesture ends with its release, so the checks below see a knob that has been let
            // go.
            c.gesture (*this);

            // At the release already, and in every tick after it.
            for (int tick = 0; tick < 3; ++tick)
            {
                SCOPED_TRACE ("tick " + std::to_string (tick));
                for (const auto& [knobIndex, step] : c.knobsAndSteps)
                {
                    const auto& row = knobCases[(size_t) knobIndex];
                    SCOPED_TRACE (row.caption);
                    // At release, and after each tick, the knob sits on the step to within 1e-5 of
                    // the range.
                    EXPECT_NEAR (knob (knobIndex).getValue(), step, 1e-5f * (row.maximum - row.minimum));
                    // Exact: the knob equals what the parameter holds, converted to knob units.
                    EXPECT_EQ (knob (knobIndex).getValue(), parameterInKnobUnits (row));
                    expectShowingWhatPlays (row, knob (knobIndex));
                }
                for (const auto& [index, text] : c.readoutTexts)
                    EXPECT_EQ (readout (index), juce::String (text));
                // Each tick is followed by a block and another tick, so the step must survive
                // repeated synchronisation.
                settle();
            }
        }
    }
}

// One notch turns 2.5 degrees; where that is less than a step of the parameter (RATE near 0.1 Hz,
// whose knob holds a position), the notch still moves the parameter by a step, and the knob
// shows the step it reached.
TEST_F (EditorWithAudioTest, EveryWheelNotchMovesTheParameterByAStepAndShowsIt)
{
    constexpr float step = 0.01f; // of every float parameter
    // Both ends of the range, plus points between steps, so notches are tested from snapped and
    // unsnapped starts.
    const float startingFractions[] { 0.0f, 0.3337f, 0.61f, 0.98f, 1.0f };

    for (size_t i = 0; i < std::size (knobCases); ++i)
    {
        const auto& c = knobCases[i];
        SCOPED_TRACE (c.caption);
        auto& k = *knobs()[i];

        for (const auto fraction : startingFractions)
        {
            for (const int direction : { 1, -1 })
            {
                // An upward notch at the top, or a downward one at the bottom, cannot move, so
                // those combinations are skipped.
                if ((fraction == 0.0f && direction < 0) || (fraction == 1.0f && direction > 0))
                    continue;

                SCOPED_TRACE (::testing::Message() << "from " << fraction << " of the range, " << (direction > 0 ? "up" : "down"));
                // The start value is set and then settled, so the parameter holds its step before
                // the notch.
                k.setValue (c.minimum + (c.maximum - c.minimum) * fraction);
                settle();
                const auto before = plain (c.parameterId);

                wheelSettlingEachStep (k, direction);

                // Signed by direction, so a notch that moves the wrong way counts as negative and
                // fails.
                const auto moved = (plain (c.parameterId) - before) * (float) direction;
                // At least one 0.01 step. The factor 0.999 allows for float error on ranges such
                // as 20 to 20000.
                EXPECT_GE (moved, step * 0.999f);
                // After the notch the knob shows the parameter's value, not where the notch left
                // the hand's value.
                EXPECT_EQ (k.getValue(), parameterInKnobUnits (c));
                expectShowingWhatPlays (c, k);
            }
        }
    }

    // Single notches walk RATE up from 0.10 Hz one step at a time.
    auto& rate = knob (1);
    // Position 0 is 0.10 Hz, where one notch's 2.5 degrees moves the rate less than a 0.01 step.
    rate.setValue (0.0f);
    settle();
    for (const auto* expected : { "Speed: 0.11 Hz", "Speed: 0.12 Hz", "Speed: 0.13 Hz" })
    {
        // Each notch still reaches the next step, walking 0.11, 0.12, 0.13 Hz.
        wheelSettlingEachStep (rate, 1);
        EXPECT_EQ (readout (1), juce::String (expected));
    }
}

// RANDOMIZE draws values between the steps; what plays from the next block on is their steps, and
// with no audio running the next block is still to come.
TEST_F (EditorWithAudioTest, RandomizedKnobsShowTheirStepsFromTheNextTick)
{
    // Audio on first and off second, so the second pass starts from values the first pass left on
    // steps.
    for (const bool running : { true, false })
    {
        SCOPED_TRACE (running ? "with blocks" : "without blocks");
        audioRunning = running;

        for (int round = 0; round < 5; ++round)
        {
            click (Access::randomizeButton (*editor));
            settle();

            // Only the first four knobs are randomized, as
            // RandomizeStaysInItsRangesAndTouchesNothingElse shows.
            for (int knobIndex = 0; knobIndex < 4; ++knobIndex)
            {
                const auto& row = knobCases[(size_t) knobIndex];
                SCOPED_TRACE (row.caption);
                EXPECT_EQ (knob (knobIndex).getValue(), parameterInKnobUnits (row));
                expectShowingWhatPlays (row, knob (knobIndex));
            }

            // The value sits on a 0.01 step, so the percentage is whole and printed without
            // decimals.
            EXPECT_EQ (readout (0), "Intensity: " + juce::String ((double) (plain ("amount") * 100.0f), 0) + "%");
        }
    }
}

TEST_F (EditorWithAudioTest, AHeldKnobKeepsItsOwnValueAcrossBlocksAndFollowsTheHostOneStepAway)
{
    for (size_t i = 0; i < std::size (knobCases); ++i)
    {
        const auto& c = knobCases[i];
        SCOPED_TRACE (c.caption);
        auto& k = *knobs()[i];
        auto& p = parameter (c.parameterId);
        const auto isRate = c.slot == ParamSlot::rate;

        // Between two parameter steps, so the block's copy of the parameter differs from it.
        k.mouseDown (mouseEventAt (k, { 40.0f, 50.0f }));
        // 0.3337 of the range lies between two parameter steps.
        const auto value = c.minimum + (c.maximum - c.minimum) * 0.3337f;
        // The value is set while the mouse is down, so the knob counts as held during the blocks
        // and ticks that follow.
        k.setValue (value);
        // Two rounds of block and tick: a held knob must keep the hand's value through more than
        // one write of the rounded value into the table.
        settle();
        settle();

        const auto stepped = p.convertFrom0to1 (p.convertTo0to1 (isRate ? ParameterLaws::rateFromPosition (value) : value));
        // After a block the table holds the parameter's step, not the hand's value.
        ASSERT_EQ (slot (c.slot), stepped);
        EXPECT_EQ (k.getValue(), value);
        expectPadOnTheKnobs();

        // The host automates the parameter to the neighbouring step: the knob must take it.
        const auto automated = stepped + 0.01f;
        // The host writes the next step up, 0.01 above the current one in plain units.
        p.setValueNotifyingHost (p.convertTo0to1 (automated));
        block();
        forgetWhatWasHeard();
        // This tick must bring the host's value into the knob, even with the hand still down.
        editor->timerCallback();

        const auto held = slot (c.slot);
        EXPECT_NEAR (held, automated, 1e-5f * (c.maximum - c.minimum));
        // The held knob now shows the host's step, converted to a position for RATE.
        EXPECT_EQ (k.getValue(), isRate ? ParameterLaws::positionFromRate (held) : held);
        expectPadOnTheKnobs();
        // The tick sends nothing back to the host.
        EXPECT_TRUE (parametersThatHeardAnything().empty());

        // Let go on the host's step, nothing more reaches it.
        release (k);
        // The knob already shows the host's step, so the release only closes the gesture, with no
        // change.
        EXPECT_EQ (heard (c.parameterId), std::vector<std::string> { "end" });
        EXPECT_LE (parametersThatHeardAnything().size(), 1u);
        EXPECT_EQ (k.getValue(), isRate ? ParameterLaws::positionFromRate (held) : held);
    }
}

// A hand let go between two steps used to keep the knob where the hand was as long as the table
// held that value's step, so another writer setting exactly that step was never shown.
TEST_F (EditorWithAudioTest, WritersOfTheStepAKnobRoundsToShowWithinATick)
{
    // One writer other than the editor, the values it sets, and whether audio runs while it acts.
    struct Case
    {
        const char* writer;
        // Every case writes amount 0.01 and rate 0.1 Hz, the steps the two knobs were left
        // nearest.
        std::function<void (EditorWithAudioTest&)> write; // amount 0.01, rate 0.1 Hz
        bool running;
    };

    const Case cases[] {
        { "host automation", [] (EditorWithAudioTest& t) { t.automate (0.01f, 0.1f); }, true },
        { "host automation, no audio", [] (EditorWithAudioTest& t) { t.automate (0.01f, 0.1f); }, false },
        // 1/127 plays for one block, then its step 0.01.
        { "MIDI controllers 1 and 74", [] (EditorWithAudioTest& t) { t.blockWithControllers (1, 0); }, true },
        { "a restored state", [] (EditorWithAudioTest& t) { t.restore (0.01f, 0.1f); }, true },
        { "a restored state, no audio", [] (EditorWithAudioTest& t) { t.restore (0.01f, 0.1f); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.writer);
        audioRunning = c.running;

        // AMOUNT 2 pixels up from 0 and RATE 1 pixel up from 0.10 Hz: between the steps 0.01
        // and 0.10 Hz that the writers then set.
        for (const int knobIndex : { 0, 1 })
        {
            // The knob is reset to 0 and settled first, so both the knob and the parameter start
            // on a step.
            auto& k = knob (knobIndex);
            k.setValue (0.0f);
            settle();
            // Two pixels for AMOUNT, 4/270 ≈ 0.0148, step 0.01; one pixel for RATE, position
            // 2/270, which rounds back to 0.10 Hz.
            dragHeldSettlingEachPixel (k, 2 - knobIndex);
            release (k);
        }
        // One settle after both releases, before the writer acts.
        settle();

        // The writer sets exactly the step each knob already rounds to, so its change has to show
        // even though the value is the same.
        c.write (*this);

        for (int tick = 0; tick < 3; ++tick)
        {
            SCOPED_TRACE ("tick " + std::to_string (tick));
            // Settling before the checks lets a controller's block, and then the ticks, pass.
            settle();
            for (const int knobIndex : { 0, 1 })
                expectShowingWhatPlays (knobCases[(size_t) knobIndex], knob (knobIndex));
        }

        // In the end AMOUNT shows exactly 0.01 and RATE position 0, which is 0.1 Hz.
        EXPECT_EQ (knob (0).getValue(), 0.01f);
        EXPECT_EQ (knob (1).getValue(), 0.0f);
        EXPECT_EQ (readout (0), "Intensity: 1%");
    }
}

// The hand leaves both values between steps, and each writer then sets other values; within one
// tick the knobs and the pad must show the writer's values.
TEST_F (EditorWithAudioTest, OtherWritersMoveTheKnobsAndThePadOffTheHandsValues)
{
    struct Case
    {
        const char* writer;
        std::function<void (EditorWithAudioTest&)> write;
    };

    const Case cases[] {
        { "host automation", [] (EditorWithAudioTest& t) { t.automate (0.5f, 2.0f); t.block(); } },
        { "MIDI controllers 1 and 74", [] (EditorWithAudioTest& t) { t.blockWithControllers (64, 100); } },
        { "a restored state", [] (EditorWithAudioTest& t) { t.restore (0.5f, 2.0f); t.block(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.writer);

        // The hand leaves both values between parameter steps.
        auto& pad = Access::xyPad (*editor);
        // 13% across and 77% down, plus half a pixel, lands the amount and the rate between steps.
        // No release follows, so the writers act while the pad is still held.
        pad.mouseDown (mouseEventAt (pad, { (float) pad.getWidth() * 0.13f + 0.5f, (float) pad.getHeight() * 0.77f + 0.5f }));
        settle();
        const auto handAmount = knob (0).getValue();
        const auto handPosition = knob (1).getValue();
        // With audio on, the settle has put the amount's step into the table, which differs from
        // the hand's value.
        ASSERT_NE (slot (ParamSlot::amount), handAmount);

        c.write (*this);
        // A single tick must be enough for the knobs to leave the hand's values.
        editor->timerCallback();

        EXPECT_NE (knob (0).getValue(), handAmount);
        EXPECT_NE (knob (1).getValue(), handPosition);
        // What plays from the next block on: a controller's raw value plays for its own block only.
        EXPECT_EQ (knob (0).getValue(), plain ("amount"));
        // RATE shows the position of the rate the parameter holds, since that is what plays from
        // the next block on.
        EXPECT_EQ (knob (1).getValue(), ParameterLaws::positionFromRate (plain ("rate")));
        expectPadOnTheKnobs();
        EXPECT_EQ (readout (0), "Intensity: " + juce::String ((double) (plain ("amount") * 100.0f), 0) + "%");
    }
}

//==============================================================================
TEST_F (EditorBehaviourTest, FreshEditorReadoutsShowTheKnobDefaults)
{
    // Readouts in label order; Env, label 18, belongs to the ENV FOLLOW knob, which is created
    // before MASTER.
    const std::vector<juce::String> expected {
        "Intensity: 0%", "Speed: 1.0 Hz", "Crush: 0%", "Pitch: 0.0 st",
        "LOW F: 200", "LOW W: 0.50", "MID F: 800", "MID W: 0.50",
        "HIGH F: 3.0k", "HIGH W: 0.50", "AIR F: 8.0k", "AIR W: 0.50",
        "Cutoff: 1.0k", "Res: 0.71", "LFO: 0.50 Hz", "Depth: 0%", "Mode: LPF", "Master: 0.0 dB", "Env: 0%",
    };

    EXPECT_EQ (readouts(), expected);
}

TEST_F (EditorBehaviourTest, ReadoutFormats)
{
    struct Case
    {
        int knob;
        float value;
        int readout;
        const char* text;
    };

    // Frequencies of 1000 and above switch to k with one decimal. MODE switches to HPF at 0.33 and
    // to BPF at 0.66. Rate prints two decimals below 1 Hz, one up to 10 Hz, and none at the top.
    // Percentages keep only the decimals they need. Knobs 17 and 18 swap readouts.
    const Case cases[] {
        { 4, 3000.0f, 4, "LOW F: 3.0k" },
        { 4, 999.99f, 4, "LOW F: 999.99" },
        { 4, 1000.0f, 4, "LOW F: 1.0k" },
        { 10, 20000.0f, 10, "AIR F: 20.0k" },
        { 12, 57.5f, 12, "Cutoff: 57.5" },
        { 16, 0.33f, 16, "Mode: HPF" },
        { 16, 0.3299f, 16, "Mode: LPF" },
        { 16, 0.66f, 16, "Mode: BPF" },
        { 1, ParameterLaws::positionFromRate (9.97f), 1, "Speed: 10.0 Hz" },
        { 1, ParameterLaws::positionFromRate (0.999f), 1, "Speed: 1.00 Hz" },
        { 1, 1.0f, 1, "Speed: 10 Hz" },
        { 1, 0.0f, 1, "Speed: 0.10 Hz" },
        { 0, 0.57f, 0, "Intensity: 57%" },
        { 0, 0.125f, 0, "Intensity: 12.5%" },
        { 0, 2.0f / 270.0f, 0, "Intensity: 0.740741%" },
        { 2, 0.7f, 2, "Crush: 70%" },
        { 3, -12.0f, 3, "Pitch: -12.0 st" },
        { 3, -0.04f, 3, "Pitch: -0.0 st" },
        { 5, 0.5f, 5, "LOW W: 0.50" },
        { 11, 0.126f, 11, "AIR W: 0.13" },
        { 13, 0.707f, 13, "Res: 0.71" },
        { 14, 10.0f, 14, "LFO: 10.00 Hz" },
        { 15, 1.0f, 15, "Depth: 100%" },
        { 17, 0.333f, 18, "Env: 33.3%" },
        { 18, -40.0f, 17, "Master: -40.0 dB" },
    };

    for (const auto& c : cases)
    {
        // setValueSilently skips the knob's callbacks, so the labels are refreshed directly by
        // updateValueLabels, and nothing else changes.
        knob (c.knob).setValueSilently (c.value);
        Access::updateValueLabels (*editor);
        EXPECT_EQ (readout (c.readout), juce::String (c.text)) << "knob " << c.knob << " value " << c.value;
    }
}

TEST (RateLaw, PositionFromRateIsTheClampedInverse)
{
    struct Case
    {
        float rate, position;
    };

    // Rates below 0.1 Hz clamp to position 0 and above 10 Hz to position 1. 1 Hz sits at 0.5.
    const Case cases[] { { 0.05f, 0.0f }, { 0.1f, 0.0f }, { 1.0f, 0.5f }, { 10.0f, 1.0f }, { 16.0f, 1.0f } };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (TorvaneEditor::positionFromRate (c.rate), c.position) << c.rate;

    // Eighths are exact in binary, so p takes nine values from 0 to exactly 1.0, and each must
    // survive a position-to-rate-to-position round trip.
    for (float p = 0.0f; p <= 1.0f; p += 0.125f)
        EXPECT_NEAR (TorvaneEditor::positionFromRate (ParameterLaws::rateFromPosition (p)), p, 1e-6f);
}

//==============================================================================
namespace
{
/** The editor over a folder of files to drop, with every message box caught instead of shown. */
struct EditorFileDropTest : EditorBehaviourTest
{
    // A new folder named with a random UUID under the temp directory, so test runs do not see each
    // other's files.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("qm-drop-" + juce::Uuid().toString());
    // Every message box the editor asks for is recorded here instead of being shown.
    std::vector<juce::MessageBoxOptions> boxes;
    // Keeps the real presenter so TearDown can put it back for the tests that follow.
    std::function<void (const juce::MessageBoxOptions&)> realPresenter;

    void SetUp() override
    {
        EditorBehaviourTest::SetUp();
        // An ASSERT in SetUp stops the test, but gtest still runs TearDown, which restores the
        // presenter and deletes the folder.
        ASSERT_TRUE (folder.createDirectory());
        realPresenter = Access::showMessageBox();
        // From here on, message boxes only append their options, so tests can read the title,
        // text, icon and buttons.
        Access::showMessageBox() = [this] (const juce::MessageBoxOptions& options) { boxes.push_back (options); };
    }

    // Undoes SetUp in reverse order before the base class removes its listeners and the editor.
    void TearDown() override
    {
        Access::showMessageBox() = realPresenter;
        folder.deleteRecursively();
        EditorBehaviourTest::TearDown();
    }

    // Writes a mono 16-bit WAV at 44.1 kHz whose samples are all 0.25, and returns its full path.
    // numSamples becomes the length the loader is expected to report.
    juce::String wav (const juce::String& name, int numSamples)
    {
        const auto file = folder.getChildFile (name);
        juce::AudioBuffer<float> buffer (1, numSamples);
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (0, i, 0.25f);

        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
        EXPECT_NE (writer, nullptr);
        // The writer is destroyed when this function returns, before the path is used, so the file
        // is complete by the time a test drops it.
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
        return file.getFullPathName();
    }

    // A file with a sound's place in the list but text content, for the unsupported-format path.
    juce::String text (const juce::String& name)
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithText ("not a sound\n");
        return file.getFullPathName();
    }

    // A full drop: entering shows the hover overlay, and the drop must remove it whatever happens
    // to the files.
    void drop (const juce::StringArray& files)
    {
        editor->fileDragEnter (files, 100, 100);
        ASSERT_TRUE (Access::fileDragHover (*editor));
        editor->filesDropped (files, 100, 100);
        EXPECT_FALSE (Access::fileDragHover (*editor));
    }

    // The length of the sample buffer the processor loaded, which tells which file was taken.
    int loadedSamples() { return TorvaneProcessorTestAccess::sampleBuffer (*processor).getNumSamples(); }
};
} // namespace

TEST_F (EditorFileDropTest, DragHoverShowsAndRemovesTheOverlay)
{
    // Any drag is accepted, even an empty one or one with non-audio names; problems are reported
    // after the drop.
    EXPECT_TRUE (editor->isInterestedInFileDrag ({}));
    EXPECT_TRUE (editor->isInterestedInFileDrag ({ "a.txt", "b.exe" }));

    editor->fileDragEnter ({ "/x/a.wav" }, 10, 10);
    EXPECT_TRUE (Access::fileDragHover (*editor));
    editor->fileDragExit ({ "/x/a.wav" });
    EXPECT_FALSE (Access::fileDragHover (*editor));
    // Hovering alone never shows a message box.
    EXPECT_TRUE (boxes.empty());
}

TEST_F (EditorFileDropTest, UnreadableFileShowsTheLoadErrorAndTheOldSampleStays)
{
    // A good load first, so the failed load afterwards has a sample that must survive it.
    drop ({ wav ("first.wav", 300) });
    ASSERT_TRUE (boxes.empty());
    ASSERT_EQ (loadedSamples(), 300);

    drop ({ text ("notes.txt") });

    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].getTitle(), "Load error");
    // The message names only the file, not its folder.
    EXPECT_EQ (boxes[0].getMessage(), "Unsupported format: notes.txt");
    EXPECT_EQ (boxes[0].getIconType(), juce::MessageBoxIconType::WarningIcon);
    ASSERT_EQ (boxes[0].getNumButtons(), 1);
    EXPECT_EQ (boxes[0].getButtonText (0), "OK");
    // A failed load keeps the earlier 300-sample buffer and the loaded flag.
    EXPECT_EQ (loadedSamples(), 300);
    EXPECT_TRUE (TorvaneProcessorTestAccess::sampleLoaded (*processor).load());
}

TEST_F (EditorFileDropTest, MissingFileReportsTheLoadersTextUnchanged)
{
    const auto missing = folder.getChildFile ("gone.wav").getFullPathName();

    drop ({ missing });

    ASSERT_EQ (boxes.size(), 1u);
    // Here the loader's text is passed through unchanged, so the message carries the full path.
    EXPECT_EQ (boxes[0].getMessage(), "File not found: " + missing);
}

TEST_F (EditorFileDropTest, SeveralFilesLoadOnlyTheFirst)
{
    // Only the first file is loaded. The text file in third place never produces an error, so the
    // files after the first are not examined.
    drop ({ wav ("a.wav", 100), wav ("b.wav", 200), text ("c.txt") });

    EXPECT_TRUE (boxes.empty());
    EXPECT_EQ (loadedSamples(), 100);
}

// An empty drop shows no message box and loads nothing; the hover overlay is still removed, as
// drop checks.
TEST_F (EditorFileDropTest, EmptyDropOnlyRemovesTheOverlay)
{
    drop ({});

    EXPECT_TRUE (boxes.empty());
    EXPECT_FALSE (TorvaneProcessorTestAccess::sampleLoaded (*processor).load());
}
