// The host's contract on every control of the editor: each change the editor makes to a host
// parameter lies inside a change gesture on that parameter, as a host in Touch or Latch mode needs
// to record it, and no gesture outlives the hand that began it or the editor.
#include "ComponentTestSupport.h"
#include "TorvaneEditor.h"
#include "TorvaneEditorTestAccess.h"
#include "TorvaneProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using Access = TorvaneEditorTestAccess;
using ComponentTestSupport::mouseEventAt;

namespace
{
/** Hears what a host hears through JUCE's plug-in wrapper, which listens to the processor, and
    notes every breach of the gesture contract. */
struct HostEar : juce::AudioProcessorListener
{
    explicit HostEar (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostEar() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        ++changes[id (index)];
        events.push_back ("change " + id (index));
        if (touched.count (index) == 0)
            faults.push_back ("change outside a gesture: " + id (index));
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ("begin " + id (index));
        if (! touched.insert (index).second)
            faults.push_back ("nested begin: " + id (index));
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ("end " + id (index));
        if (touched.erase (index) == 0)
            faults.push_back ("end without a begin: " + id (index));
    }

    std::string id (int index) const
    {
        const auto* parameter = dynamic_cast<const juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]);
        return parameter != nullptr ? parameter->getParameterID().toStdString() : std::to_string (index);
    }

    std::set<std::string> open() const
    {
        std::set<std::string> ids;
        for (auto index : touched)
            ids.insert (id (index));
        return ids;
    }

    juce::AudioProcessor& processor;
    std::set<int> touched;
    std::map<std::string, int> changes;
    std::vector<std::string> events, faults;
};

/** An open editor over a playing processor: a block and a timer tick go by between user events,
    as they do while a host plays. */
struct EditorGestureTest : ::testing::Test
{
    std::unique_ptr<TorvaneProcessor> processor = std::make_unique<TorvaneProcessor>();
    std::unique_ptr<TorvaneEditor> editor = std::make_unique<TorvaneEditor> (*processor);
    HostEar ear { *processor };

    EditorGestureTest()
    {
        processor->prepareToPlay (44100.0, 64);
        blockAndTick();
    }

    ~EditorGestureTest() override
    {
        editor.reset();
        processor->releaseResources();
    }

    void blockAndTick()
    {
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        editor->timerCallback();
    }

    void click (juce::Button& button)
    {
        ComponentTestSupport::press (button, button.getLocalBounds().getCentre().toFloat());
        blockAndTick();
        ComponentTestSupport::release (button, button.getLocalBounds().getCentre().toFloat());
        blockAndTick();
    }

    void drag (RotaryKnob& knob, std::initializer_list<int> ys)
    {
        knob.mouseDown (mouseEventAt (knob, { 40.0f, 50.0f }));
        blockAndTick();
        for (auto y : ys)
        {
            knob.mouseDrag (mouseEventAt (knob, { 40.0f, (float) y }));
            blockAndTick();
        }
        knob.mouseUp (mouseEventAt (knob, { 40.0f, (float) *(ys.end() - 1) }));
        blockAndTick();
    }

    void notch (RotaryKnob& knob, float deltaY)
    {
        knob.mouseWheelMove (mouseEventAt (knob, { 40.0f, 50.0f }), ComponentTestSupport::wheel (0.0f, deltaY));
        blockAndTick();
    }

    void dragPad (std::initializer_list<juce::Point<float>> points)
    {
        auto& pad = Access::xyPad (*editor);
        pad.mouseDown (mouseEventAt (pad, *points.begin()));
        blockAndTick();
        for (auto point : points)
        {
            pad.mouseDrag (mouseEventAt (pad, point));
            blockAndTick();
        }
        pad.mouseUp (mouseEventAt (pad, *(points.end() - 1)));
        blockAndTick();
    }

    void clear()
    {
        ear.events.clear();
        ear.changes.clear();
    }
};
} // namespace

// Every control a hand can use, driven as a person does, with blocks and ticks in between.
TEST_F (EditorGestureTest, EveryChangeFromEveryControlLiesInsideAGestureOnItsParameter)
{
    for (auto* knob : Access::knobsInCreationOrder (*editor))
    {
        knob->setValueSilently (knob->getValue()); // from wherever it starts
        drag (*knob, { 47, 44, 40 });
        notch (*knob, 0.5f);
        notch (*knob, -0.5f);
        drag (*knob, { 60, 70 });
    }

    dragPad ({ { 30.0f, 200.0f }, { 100.0f, 150.0f }, { 200.0f, 20.0f } });

    for (int round = 0; round < 2; ++round)
    {
        for (int i = 0; i < 6; ++i)
            click (Access::modeButton (*editor, i));
        click (Access::modeButton (*editor, 5)); // the lit one goes dark
        click (Access::freezeReverseButton (*editor, 0));
        click (Access::freezeReverseButton (*editor, 1));
        for (int i = 0; i < 4; ++i)
            click (Access::randomizeButton (*editor));
        click (Access::filterToggle (*editor));
    }

    auto& bar = Access::tempoSyncBar (*editor);
    bar.mouseDown (mouseEventAt (bar, { 23.0f, 7.0f }));
    blockAndTick();

    EXPECT_EQ (ear.faults, std::vector<std::string> {});
    EXPECT_EQ (ear.open(), std::set<std::string> {});

    // Every one of the 31 host parameters was changed, so none escaped the sweep.
    EXPECT_EQ (ear.changes.size(), (size_t) processor->getParameters().size());
}

TEST_F (EditorGestureTest, EachControlBracketsItsOwnChanges)
{
    struct Case
    {
        const char* control;
        std::function<void (EditorGestureTest&)> use;
        std::vector<std::string> heard;
    };

    const Case cases[] {
        { "a wheel notch on CUTOFF", [] (EditorGestureTest& t) { t.notch (*Access::knobsInCreationOrder (*t.editor)[12], 0.5f); },
          { "begin mfreq", "change mfreq", "end mfreq" } },
        { "a press and release on the pad where it stands",
          [] (EditorGestureTest& t)
          {
              auto& pad = Access::xyPad (*t.editor);
              const juce::Point<float> puck { pad.getXValue() * 330.0f, (1.0f - pad.getYValue()) * 276.0f };
              t.dragPad ({ puck });
          },
          { "begin rate", "begin amount", "end rate", "end amount" } },
        { "a press and drag on the pad, let go between two steps",
          [] (EditorGestureTest& t) { t.dragPad ({ { 5.0f, 214.0f } }); },
          // The press, the drag, and both knobs settling on their steps before the gestures end.
          { "begin rate", "begin amount", "change rate", "change amount", "change rate", "change amount",
            "change rate", "change amount", "end rate", "end amount" } },
        { "engine button 2", [] (EditorGestureTest& t) { t.click (Access::modeButton (*t.editor, 2)); },
          { "begin mode", "change mode", "end mode" } },
        { "FREEZE", [] (EditorGestureTest& t) { t.click (Access::freezeReverseButton (*t.editor, 0)); },
          { "begin freeze", "change freeze", "end freeze" } },
        { "REVERSE", [] (EditorGestureTest& t) { t.click (Access::freezeReverseButton (*t.editor, 1)); },
          { "begin reverse", "change reverse", "end reverse" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.control);
        clear();

        c.use (*this);

        EXPECT_EQ (ear.events, c.heard);
        EXPECT_EQ (ear.faults, std::vector<std::string> {});
    }
}

// RANDOMIZE opens a gesture on each parameter it moves, the engine only when it draws another one,
// and closes them only after the knobs have written their values again.
TEST_F (EditorGestureTest, RandomizeBracketsEveryParameterItMoves)
{
    const std::vector<std::string> floats { "amount", "rate", "crush", "pitch" };
    int sameEngine = 0;

    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE (round);
        const auto engineBefore = processor->modeParam->get();
        clear();

        click (Access::randomizeButton (*editor));

        auto moved = floats;
        if (processor->modeParam->get() != engineBefore)
            moved.push_back ("mode");
        else
            ++sameEngine;

        std::vector<std::string> begins, ends, inside;
        for (const auto& id : moved)
        {
            begins.push_back ("begin " + id);
            ends.push_back ("end " + id);
        }

        ASSERT_GE (ear.events.size(), begins.size() + ends.size());
        EXPECT_EQ (std::vector<std::string> (ear.events.begin(), ear.events.begin() + (long) begins.size()), begins);
        EXPECT_EQ (std::vector<std::string> (ear.events.end() - (long) ends.size(), ear.events.end()), ends);
        for (auto e = ear.events.begin() + (long) begins.size(); e != ear.events.end() - (long) ends.size(); ++e)
            EXPECT_EQ (e->rfind ("change ", 0), 0u) << *e;
        EXPECT_EQ (ear.faults, std::vector<std::string> {});
    }

    EXPECT_GT (sameEngine, 0) << "some clicks draw the engine already held";
}

// What a button does not change needs no gesture: an empty one would still make a host in Touch
// mode write the lane's present value.
TEST_F (EditorGestureTest, AButtonThatChangesNoParameterTouchesNone)
{
    click (Access::modeButton (*editor, 3));
    clear();

    click (Access::modeButton (*editor, 3)); // darkens it; the engine stays
    click (Access::modeButton (*editor, 3)); // lights it again on the engine it holds
    click (Access::filterToggle (*editor)); // no host parameter
    auto& bar = Access::tempoSyncBar (*editor);
    bar.mouseDown (mouseEventAt (bar, { 23.0f, 7.0f }));

    EXPECT_EQ (ear.events, std::vector<std::string> {});
}

// A host closes the window, or the session, while the hand is still down.
TEST_F (EditorGestureTest, ClosingTheEditorEndsEveryGestureItBegan)
{
    struct Case
    {
        const char* held;
        std::function<void (EditorGestureTest&)> hold;
        std::set<std::string> open;
    };

    const auto pressKnob = [] (EditorGestureTest& t, int index)
    {
        auto& knob = *Access::knobsInCreationOrder (*t.editor)[(size_t) index];
        knob.mouseDown (mouseEventAt (knob, { 40.0f, 50.0f }));
        knob.mouseDrag (mouseEventAt (knob, { 40.0f, 41.0f }));
        t.blockAndTick();
    };
    const auto pressPad = [] (EditorGestureTest& t)
    {
        auto& pad = Access::xyPad (*t.editor);
        pad.mouseDown (mouseEventAt (pad, { 100.0f, 100.0f }));
        t.blockAndTick();
    };

    const Case cases[] {
        { "CUTOFF", [=] (EditorGestureTest& t) { pressKnob (t, 12); }, { "mfreq" } },
        { "AMOUNT", [=] (EditorGestureTest& t) { pressKnob (t, 0); }, { "amount" } },
        { "the pad", [=] (EditorGestureTest& t) { pressPad (t); }, { "amount", "rate" } },
        { "the pad and AMOUNT", [=] (EditorGestureTest& t) { pressPad (t); pressKnob (t, 0); }, { "amount", "rate" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.held);
        editor = std::make_unique<TorvaneEditor> (*processor);
        c.hold (*this);
        ASSERT_EQ (ear.open(), c.open);

        editor.reset();

        EXPECT_EQ (ear.open(), std::set<std::string> {});
        EXPECT_EQ (ear.faults, std::vector<std::string> {});
    }
}
