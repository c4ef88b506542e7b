/*
 * Tests the editor that the processor creates. They cover the order and visibility of its
 * children, their design-space bounds under a single scale transform, the constrained aspect
 * ratio, and the texts, ranges and tooltips of its controls. They also cover the about card's hit
 * area and pixels sampled from rendered images. Each fixture owns a fresh processor and builds the
 * editor only through openEditor, so the processor always outlives the editor, and tests that
 * reopen it reset the old one first. Private children are reached through TorvaneEditorTestAccess,
 * while rendering, pressing and colour comparison come from ComponentTestSupport. The
 * parameterised suites repeat their checks at widths 400, 800 and 1600, which are scales 0.5, 1
 * and 2.
 */
#include "ComponentTestSupport.h"
#include "TorvaneEditorTestAccess.h"
#include "TorvaneProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using Access = TorvaneEditorTestAccess;
using ComponentTestSupport::coloursNear;
using ComponentTestSupport::press;
using ComponentTestSupport::render;
using ComponentTestSupport::sameImage;

namespace
{
/** The colour expected where `over`, partly covering the pixel, is drawn on `under`. */
juce::Colour blended (juce::Colour under, juce::uint32 over, float coverage = 1.0f)
{
    // withMultipliedAlpha scales the over colour's alpha by the coverage before overlaidWith
    // composites it on under, so a half-covered pixel gets half the alpha; coverage 1 keeps the
    // colour as given.
    return under.overlaidWith (juce::Colour (over).withMultipliedAlpha (coverage));
}

/** Counts every value change and gesture the host would be told about. */
struct ParameterWatch : public juce::AudioProcessorParameter::Listener
{
    // Registers on every parameter at construction, so any notification during the watch's
    // lifetime is counted.
    explicit ParameterWatch (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    // Detaches from the same parameters; the processor must still exist here, as the reference
    // member requires.
    ~ParameterWatch() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    // Only the number of calls matters; the parameter index and value are ignored.
    void parameterValueChanged (int, float) override { ++valueChanges; }
    void parameterGestureChanged (int, bool) override { ++gestures; }

    juce::AudioProcessor& processor;
    int valueChanges = 0;
    int gestures = 0;
};

// A new processor is made for every test and editor stays null until openEditor; members are
// destroyed in reverse order, so the editor goes before the processor it refers to.
class TorvaneEditorTest : public ::testing::Test
{
protected:
    // The new editor is built before the old one is released by the assignment, so for a moment
    // two editors share the processor.
    void openEditor() { editor = std::make_unique<TorvaneEditor> (*processor); }

    std::unique_ptr<TorvaneProcessor> processor = std::make_unique<TorvaneProcessor>();
    std::unique_ptr<TorvaneEditor> editor;
};
} // namespace

//==============================================================================
TEST_F (TorvaneEditorTest, ProcessorOpensThisEditorAtItsOpeningSize)
{
    // createEditor hands over ownership; the unique_ptr destroys the editor at the end of the
    // test.
    std::unique_ptr<juce::AudioProcessorEditor> opened (processor->createEditor());

    auto* torvaneEditor = dynamic_cast<TorvaneEditor*> (opened.get());
    ASSERT_NE (torvaneEditor, nullptr);

    // The design size with no screen to fit; what each screen gives is EditorOpeningSize's.
    const auto* screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // With no primary display, as on a headless machine, the editor must open at the 800 by 990
    // design size; otherwise it must match what openingSize derives from the display's user area.
    const auto expected = screen != nullptr ? TorvaneEditor::openingSize (screen->userArea) : juce::Rectangle<int> (800, 990);
    EXPECT_EQ (opened->getBounds(), expected);
    // A 33 ms interval gives about 30 refreshes a second.
    EXPECT_TRUE (torvaneEditor->isTimerRunning());
    EXPECT_EQ (torvaneEditor->getTimerInterval(), 33);
}

TEST_F (TorvaneEditorTest, ChildrenStandBackToFrontInCreationOrderAndOnlyTheCardIsHidden)
{
    openEditor();
    auto& e = *editor;

    // The spectrum analyser was added first, so it is child 0, the one furthest back.
    std::vector<juce::Component*> expected { &Access::spectrumAnalyzer (e) };
    const auto knobs = Access::knobsInCreationOrder (e);
    // The first 19 knobs in creation order, AMOUNT through MASTER.
    for (size_t i = 0; i < 19; ++i) // AMOUNT to MASTER
        expected.push_back (knobs[i]);
    // Vector index 19 holds knobs[18], MASTER, so inserting there puts the filter toggle directly
    // before MASTER and after ENV FOLLOW.
    expected.insert (expected.begin() + 1 + 18, &Access::filterToggle (e)); // before MASTER
    for (int i = 0; i < 19; ++i)
        expected.push_back (&Access::valueLabel (e, i));
    expected.push_back (&Access::xyPad (e));
    for (int i = 0; i < 6; ++i)
        expected.push_back (&Access::modeButton (e, i));
    expected.push_back (&Access::oscilloscope (e));
    expected.push_back (&Access::freezeReverseButton (e, 0));
    expected.push_back (&Access::freezeReverseButton (e, 1));
    expected.push_back (&Access::randomizeButton (e));
    expected.push_back (&Access::dryWetKnob (e));
    expected.push_back (&Access::tempoSyncBar (e));
    // knobs[19] is DRY/WET, already placed as dryWetKnob after RANDOMIZE, so the loop starts at 20
    // and adds the last eight.
    for (size_t i = 20; i < 28; ++i) // GRAIN MIX to AUTO DEPTH
        expected.push_back (knobs[i]);
    expected.push_back (&Access::aboutOverlay (e));

    // The 62 listed children plus the corner resizer, which comes last.
    ASSERT_EQ (e.getNumChildComponents(), 63);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (e.getChildComponent ((int) i), expected[i]) << "child " << i;

    // The resizer is added after the about card, so it stays in front even when the card is open.
    auto* resizer = e.getChildComponent (62);
    EXPECT_NE (dynamic_cast<juce::ResizableCornerComponent*> (resizer), nullptr);

    // Every child except the about card starts visible; the card shows only after a press on the
    // question mark.
    for (auto* child : e.getChildren())
        EXPECT_EQ (child->isVisible(), child != &Access::aboutOverlay (e)) << "child " << e.getIndexOfChildComponent (child);
}

//==============================================================================
namespace
{
// One expected placement: a label for failure messages, the child, and its rectangle in the 800 by
// 990 design space before scaling.
struct DesignRect
{
    const char* what;
    juce::Component* child;
    juce::Rectangle<int> bounds;
};

// Covers every child except the resizer. Each readout sits directly under its knob, e.g. AMOUNT
// spans y 182 to 282 and readout 0 starts at 282. Readout indices follow knob creation order, so
// the band frequency readouts are the even indices 4 to 10 and the band width readouts the odd
// indices 5 to 11.
std::vector<DesignRect> designRects (TorvaneEditor& e)
{
    return {
        { "spectrum", &Access::spectrumAnalyzer (e), { 24, 72, 384, 78 } },
        { "AMOUNT", &Access::amountKnob (e), { 24, 182, 80, 100 } },
        { "RATE", &Access::rateKnob (e), { 122, 182, 80, 100 } },
        { "BIT CRUSH", &Access::crushKnob (e), { 220, 182, 80, 100 } },
        { "PITCH", &Access::pitchKnob (e), { 318, 182, 80, 100 } },
        { "readout 0", &Access::valueLabel (e, 0), { 24, 282, 80, 14 } },
        { "readout 1", &Access::valueLabel (e, 1), { 122, 282, 80, 14 } },
        { "readout 2", &Access::valueLabel (e, 2), { 220, 282, 80, 14 } },
        { "readout 3", &Access::valueLabel (e, 3), { 318, 282, 80, 14 } },
        { "tempo bar", &Access::tempoSyncBar (e), { 122, 298, 80, 14 } },
        { "LOW FREQ", &Access::bandFreqKnob (e, 0), { 24, 325, 80, 100 } },
        { "MID FREQ", &Access::bandFreqKnob (e, 1), { 122, 325, 80, 100 } },
        { "HIGH FREQ", &Access::bandFreqKnob (e, 2), { 220, 325, 80, 100 } },
        { "AIR FREQ", &Access::bandFreqKnob (e, 3), { 318, 325, 80, 100 } },
        { "readout 4", &Access::valueLabel (e, 4), { 24, 425, 80, 14 } },
        { "readout 6", &Access::valueLabel (e, 6), { 122, 425, 80, 14 } },
        { "readout 8", &Access::valueLabel (e, 8), { 220, 425, 80, 14 } },
        { "readout 10", &Access::valueLabel (e, 10), { 318, 425, 80, 14 } },
        { "LOW WIDTH", &Access::bandWidthKnob (e, 0), { 24, 447, 80, 100 } },
        { "MID WIDTH", &Access::bandWidthKnob (e, 1), { 122, 447, 80, 100 } },
        { "HIGH WIDTH", &Access::bandWidthKnob (e, 2), { 220, 447, 80, 100 } },
        { "AIR WIDTH", &Access::bandWidthKnob (e, 3), { 318, 447, 80, 100 } },
        { "readout 5", &Access::valueLabel (e, 5), { 24, 547, 80, 14 } },
        { "readout 7", &Access::valueLabel (e, 7), { 122, 547, 80, 14 } },
        { "readout 9", &Access::valueLabel (e, 9), { 220, 547, 80, 14 } },
        { "readout 11", &Access::valueLabel (e, 11), { 318, 547, 80, 14 } },
        { "CUTOFF", &Access::cutoffKnob (e), { 24, 595, 80, 100 } },
        { "RESONANCE", &Access::resonanceKnob (e), { 122, 595, 80, 100 } },
        { "LFO FREQ", &Access::lfoRateKnob (e), { 220, 595, 80, 100 } },
        { "readout 12", &Access::valueLabel (e, 12), { 24, 695, 80, 14 } },
        { "readout 13", &Access::valueLabel (e, 13), { 122, 695, 80, 14 } },
        { "readout 14", &Access::valueLabel (e, 14), { 220, 695, 80, 14 } },
        { "FILTER toggle", &Access::filterToggle (e), { 318, 631, 80, 28 } },
        { "DEPTH", &Access::lfoDepthKnob (e), { 24, 717, 80, 100 } },
        { "MODE", &Access::filterModeKnob (e), { 122, 717, 80, 100 } },
        { "ENV FOLLOW", &Access::envFollowKnob (e), { 220, 717, 80, 100 } },
        { "readout 15", &Access::valueLabel (e, 15), { 24, 817, 80, 14 } },
        { "readout 16", &Access::valueLabel (e, 16), { 122, 817, 80, 14 } },
        { "readout 18", &Access::valueLabel (e, 18), { 220, 817, 80, 14 } },
        { "XY pad", &Access::xyPad (e), { 434, 68, 330, 276 } },
        { "STUTTER", &Access::modeButton (e, 0), { 434, 352, 330, 23 } },
        { "CRUSH", &Access::modeButton (e, 1), { 434, 379, 330, 23 } },
        { "MODULATOR", &Access::modeButton (e, 2), { 434, 406, 330, 23 } },
        { "GATER", &Access::modeButton (e, 3), { 434, 433, 330, 23 } },
        { "STRETCHER", &Access::modeButton (e, 4), { 434, 460, 330, 23 } },
        { "SCATTER", &Access::modeButton (e, 5), { 434, 487, 330, 23 } },
        { "oscilloscope", &Access::oscilloscope (e), { 434, 530, 330, 114 } },
        { "FREEZE", &Access::freezeReverseButton (e, 0), { 434, 664, 162, 34 } },
        { "REVERSE", &Access::freezeReverseButton (e, 1), { 602, 664, 162, 34 } },
        { "RANDOMIZE", &Access::randomizeButton (e), { 434, 706, 330, 34 } },
        { "DRY/WET", &Access::dryWetKnob (e), { 499, 748, 80, 80 } },
        { "MASTER", &Access::masterKnob (e), { 619, 748, 80, 80 } },
        { "readout 17", &Access::valueLabel (e, 17), { 619, 828, 80, 14 } },
        { "GRAIN MIX", &Access::grainMixKnob (e), { 20, 872, 80, 100 } },
        { "TIME", &Access::grainTimeKnob (e), { 112, 872, 80, 100 } },
        { "FEEDBACK", &Access::grainFeedbackKnob (e), { 204, 872, 80, 100 } },
        { "GR PITCH", &Access::grainPitchKnob (e), { 296, 872, 80, 100 } },
        { "SPRAY", &Access::grainSprayKnob (e), { 388, 872, 80, 100 } },
        { "PAN", &Access::panKnob (e), { 500, 872, 80, 100 } },
        { "AUTO RATE", &Access::autoPanRateKnob (e), { 592, 872, 80, 100 } },
        { "AUTO DEPTH", &Access::autoPanDepthKnob (e), { 684, 872, 80, 100 } },
        { "about card", &Access::aboutOverlay (e), { 0, 0, 800, 990 } },
    };
}

// Finds the resizer by type rather than by index and returns null when there is none.
juce::ResizableCornerComponent* cornerResizer (TorvaneEditor& e)
{
    for (auto* child : e.getChildren())
        if (auto* resizer = dynamic_cast<juce::ResizableCornerComponent*> (child))
            return resizer;
    return nullptr;
}
} // namespace

// The test parameter is the editor width in pixels.
class TorvaneEditorLayoutTest : public TorvaneEditorTest,
                                public ::testing::WithParamInterface<int>
{
};

TEST_P (TorvaneEditorLayoutTest, EveryChildKeepsItsDesignBoundsUnderOneScale)
{
    openEditor();
    const int width = GetParam();
    // The height follows the 800:990 ratio with integer division, e.g. 400 gives 495 and 1600
    // gives 1980.
    const int height = width * 990 / 800;
    editor->setSize (width, height);
    // Children keep their design bounds and instead carry a uniform scale transform of width /
    // 800.
    const float scale = (float) width / 800.0f;

    const auto rects = designRects (*editor);
    // One fewer than the child count because the resizer is laid out in window pixels, not design
    // space.
    ASSERT_EQ (rects.size(), (size_t) editor->getNumChildComponents() - 1); // all but the resizer

    for (const auto& rect : rects)
    {
        EXPECT_EQ (rect.child->getBounds(), rect.bounds) << rect.what;
        EXPECT_EQ (rect.child->getTransform(), juce::AffineTransform::scale (scale)) << rect.what;
    }

    auto* resizer = cornerResizer (*editor);
    ASSERT_NE (resizer, nullptr);
    // The resizer is 16 by 16 in real pixels in the bottom-right corner, with no transform, e.g.
    // at width 400 it sits at 384, 479.
    EXPECT_EQ (resizer->getBounds(), juce::Rectangle<int> (width - 16, height - 16, 16, 16));
    EXPECT_TRUE (resizer->getTransform().isIdentity());
}

TEST_P (TorvaneEditorLayoutTest, KnobCoversItsScaledAreaOfTheWindow)
{
    openEditor();
    const int width = GetParam();
    editor->setSize (width, width * 990 / 800);
    const float scale = (float) width / 800.0f;

    // At width 1600 this is 48, 364, 160, 200, and at 400 it is 12, 91, 40, 50.
    const auto expected = juce::Rectangle<float> (24.0f, 182.0f, 80.0f, 100.0f) * scale;
    // getBoundsInParent applies the child's transform, so this checks the bounds and the scale
    // together.
    EXPECT_EQ (Access::amountKnob (*editor).getBoundsInParent(), expected.toNearestInt());
}

INSTANTIATE_TEST_SUITE_P (Widths, TorvaneEditorLayoutTest, ::testing::Values (400, 800, 1600));

TEST_F (TorvaneEditorTest, ScaleFollowsTheWidthAloneAndRelayoutChangesNothing)
{
    openEditor();
    // 900 is shorter than the 990 the ratio would give at 800 wide, yet the scale stays 1 because
    // it depends on the width alone.
    editor->setSize (800, 900);
    // A second layout pass must give the same result, so resized must not build on the transform
    // it set before.
    editor->resized();

    EXPECT_TRUE (Access::xyPad (*editor).getTransform().isIdentity());
    EXPECT_EQ (Access::autoPanDepthKnob (*editor).getBounds(), juce::Rectangle<int> (684, 872, 80, 100));
    EXPECT_EQ (cornerResizer (*editor)->getBounds(), juce::Rectangle<int> (784, 884, 16, 16));
}

TEST_F (TorvaneEditorTest, WindowKeepsItsAspectRatioWithinItsLimits)
{
    openEditor();
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The ratio is width over height.
    EXPECT_EQ (constrainer->getFixedAspectRatio(), 800.0 / 990.0);
    EXPECT_EQ (constrainer->getMinimumWidth(), 400);
    EXPECT_EQ (constrainer->getMinimumHeight(), 495);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1600);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1980);
    EXPECT_TRUE (editor->isResizable());

    struct Case
    {
        juce::Rectangle<int> asked;
        juce::Rectangle<int> given;
    };

    // 4000 by 4950 is capped at the maximum of 1600 by 1980 and 100 by 120 is raised to the
    // minimum of 400 by 495. 1200 by 990 keeps its width and gets height 1200 * 990 / 800 = 1485.
    const Case cases[] {
        { { 0, 0, 4000, 4950 }, { 0, 0, 1600, 1980 } },
        { { 0, 0, 100, 120 }, { 0, 0, 400, 495 } },
        { { 0, 0, 1200, 990 }, { 0, 0, 1200, 1485 } },
    };

    for (const auto& c : cases)
    {
        editor->setBoundsConstrained (c.asked);
        EXPECT_EQ (editor->getBounds(), c.given) << c.asked.toString();
        // The resizer must follow the constrained size, not the size asked for.
        EXPECT_EQ (cornerResizer (*editor)->getBounds(),
                   juce::Rectangle<int> (c.given.getWidth() - 16, c.given.getHeight() - 16, 16, 16));
    }
}

//==============================================================================
TEST_F (TorvaneEditorTest, FilterSwitchOpensInTheProcessorsStateStrictlyAboveOneHalf)
{
    struct Case
    {
        float slot;
        const char* text;
        bool on;
    };

    // 0.5 must still read OFF because the switch is on only strictly above one half; 0.51 is on
    // and 0 is off.
    for (const auto& c : { Case { 0.5f, "FILTER OFF", false }, Case { 0.51f, "FILTER ON", true }, Case { 0.0f, "FILTER OFF", false } })
    {
        // The slot is written before the editor is built, because the state under test is the one
        // read at construction.
        processor->paramValues[(size_t) ParamSlot::filterOn].store (c.slot);
        openEditor();
        EXPECT_EQ (Access::filterToggle (*editor).getButtonText(), c.text) << c.slot;
        EXPECT_EQ (Access::filterToggle (*editor).getToggleState(), c.on) << c.slot;
        EXPECT_TRUE (Access::filterToggle (*editor).getClickingTogglesState());
        // Destroyed before the next case so each case opens a new editor from the slot just
        // stored.
        editor.reset();
    }
}

TEST_F (TorvaneEditorTest, ButtonsCarryTheirTextsAndLatchingRule)
{
    openEditor();
    // Listed in modeButton index order.
    const char* const engineTexts[] { "STUTTER", "CRUSH", "MODULATOR", "GATER", "STRETCHER", "SCATTER" };

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (Access::modeButton (*editor, i).getButtonText(), engineTexts[i]);
        EXPECT_TRUE (Access::modeButton (*editor, i).getClickingTogglesState());
        // With the processor's starting state, no engine button is on.
        EXPECT_FALSE (Access::modeButton (*editor, i).getToggleState());
    }

    EXPECT_EQ (Access::freezeReverseButton (*editor, 0).getButtonText(), "FREEZE");
    EXPECT_EQ (Access::freezeReverseButton (*editor, 1).getButtonText(), "REVERSE");
    EXPECT_TRUE (Access::freezeReverseButton (*editor, 1).getClickingTogglesState());
    EXPECT_EQ (Access::randomizeButton (*editor).getButtonText(), "RANDOMIZE");
    // RANDOMIZE is momentary: a click does not latch it.
    EXPECT_FALSE (Access::randomizeButton (*editor).getClickingTogglesState());
}

TEST_F (TorvaneEditorTest, ReadoutsAreCentredLilacNineUnitLabels)
{
    openEditor();

    for (int i = 0; i < 19; ++i)
    {
        auto& label = Access::valueLabel (*editor, i);
        // The height is in design units; on screen it grows with the editor's scale transform.
        EXPECT_EQ (label.getFont().getHeight(), 9.0f);
        EXPECT_EQ (label.getFont().getTypefaceName(), "Monaco");
        EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (0xff9966cc));
        EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
        // The user cannot edit a readout.
        EXPECT_FALSE (label.isEditable());
    }
}

//==============================================================================
namespace
{
// The expected caption, range, default and tooltip of one knob, in the knob's own value units
// rather than normalised.
struct KnobRow
{
    const char* caption;
    float minimum, maximum, defaultValue;
    const char* tooltip;
};

// In creation order; an empty tooltip means the knob has none.
const KnobRow knobTable[] {
    { "AMOUNT", 0.0f, 1.0f, 0.0f, "Intensity of the glitch effect." },
    { "RATE", 0.0f, 1.0f, 0.5f, "How often glitch events fire." },
    { "BIT CRUSH", 0.0f, 1.0f, 0.0f, "Bit reduction for digital grit." },
    { "PITCH", -12.0f, 12.0f, 0.0f, "Granular pitch shift in semitones." },
    { "LOW FREQ", 20.0f, 20000.0f, 200.0f, "LOW side-EQ band frequency." },
    { "LOW WIDTH", 0.0f, 1.0f, 0.5f, "LOW stereo width." },
    { "MID FREQ", 20.0f, 20000.0f, 800.0f, "MID side-EQ band frequency." },
    { "MID WIDTH", 0.0f, 1.0f, 0.5f, "MID stereo width." },
    { "HIGH FREQ", 20.0f, 20000.0f, 3000.0f, "HIGH side-EQ band frequency." },
    { "HIGH WIDTH", 0.0f, 1.0f, 0.5f, "HIGH stereo width." },
    { "AIR FREQ", 20.0f, 20000.0f, 8000.0f, "AIR side-EQ band frequency." },
    { "AIR WIDTH", 0.0f, 1.0f, 0.5f, "AIR stereo width." },
    { "CUTOFF", 20.0f, 20000.0f, 1000.0f, "" },
    { "RESONANCE", 0.1f, 10.0f, 0.707f, "" },
    { "LFO FREQ", 0.1f, 10.0f, 0.5f, "" },
    { "DEPTH", 0.0f, 1.0f, 0.0f, "" },
    { "MODE", 0.0f, 1.0f, 0.0f, "" },
    { "ENV FOLLOW", 0.0f, 1.0f, 0.0f, "" },
    { "MASTER", -40.0f, 40.0f, 0.0f, "" },
    { "DRY/WET", 0.0f, 1.0f, 1.0f, "Blend between dry input and processed signal." },
    { "GRAIN MIX", 0.0f, 1.0f, 0.0f, "Grain delay dry/wet mix." },
    { "TIME", 10.0f, 1000.0f, 250.0f, "Grain delay time in milliseconds." },
    { "FEEDBACK", 0.0f, 0.95f, 0.3f, "Grain delay feedback amount." },
    { "GR PITCH", -12.0f, 12.0f, 0.0f, "Transpose the delayed grains in semitones." },
    { "SPRAY", 0.0f, 1.0f, 0.2f, "Randomize grain positions for a diffuse cloud." },
    { "PAN", -1.0f, 1.0f, 0.0f, "Manual stereo pan position." },
    { "AUTO RATE", 0.0f, 10.0f, 0.0f, "Auto-pan LFO speed." },
    { "AUTO DEPTH", 0.0f, 1.0f, 0.0f, "Auto-pan depth (0 = off)." },
};
} // namespace

TEST_F (TorvaneEditorTest, KnobsCarryTheirCaptionsRangesDefaultsAndTooltips)
{
    // A second editor after the first must build the same set, band captions included.
    for (int opening = 0; opening < 2; ++opening)
    {
        openEditor();
        const auto knobs = Access::knobsInCreationOrder (*editor);
        // One table row per knob, DRY/WET included.
        ASSERT_EQ (knobs.size(), std::size (knobTable));

        for (size_t i = 0; i < knobs.size(); ++i)
        {
            const auto& expected = knobTable[i];
            auto& knob = *knobs[i];

            // Exact equality, so the default must arrive without any rounding.
            EXPECT_EQ (knob.getValue(), expected.defaultValue) << expected.caption;
            // Whatever the range, the rotary travel runs from -135 degrees at the minimum to +135
            // at the maximum.
            EXPECT_FLOAT_EQ (knob.valueToAngle (expected.minimum), -135.0f) << expected.caption;
            EXPECT_FLOAT_EQ (knob.valueToAngle (expected.maximum), 135.0f) << expected.caption;
            EXPECT_EQ (knob.getTooltip(), expected.tooltip) << expected.caption;

            // The caption is the knob's own; a knob built with the expected caption must draw
            // exactly the same picture.
            RotaryKnob reference (expected.caption, expected.minimum, expected.maximum, expected.defaultValue);
            // The reference gets the same size and the same text formatter, so the caption is the
            // only thing that can make the two renderings differ.
            reference.setSize (knob.getWidth(), knob.getHeight());
            reference.textFromValue = knob.textFromValue;
            EXPECT_TRUE (sameImage (render (knob), render (reference))) << expected.caption;
        }

        // Destroyed so the second pass builds the editor from scratch on the same processor.
        editor.reset();
    }
}

TEST_F (TorvaneEditorTest, NoChildButTheKnobsCarriesATooltip)
{
    openEditor();
    const auto knobs = Access::knobsInCreationOrder (*editor);

    for (auto* child : editor->getChildren())
    {
        // Knobs are skipped because they are the children meant to carry tooltips.
        if (std::find (knobs.begin(), knobs.end(), child) != knobs.end())
            continue;

        // Only children that are tooltip clients can carry a tooltip; the others are skipped.
        if (auto* client = dynamic_cast<juce::TooltipClient*> (child))
        {
            EXPECT_TRUE (client->getTooltip().isEmpty()) << editor->getIndexOfChildComponent (child);
        }
    }
}

TEST_F (TorvaneEditorTest, OpeningAndClosingEditorsLeavesTheProcessorUntouched)
{
    std::vector<float> slotsBefore;
    // Snapshot of every raw slot before any editor exists.
    for (auto& slot : processor->paramValues)
        slotsBefore.push_back (slot.load());

    // The watch starts after the snapshot but before any editor, so it sees only what building,
    // resizing and destroying editors do.
    ParameterWatch watch (*processor);

    for (int opening = 0; opening < 2; ++opening)
    {
        std::unique_ptr<juce::AudioProcessorEditor> opened (processor->createEditor());
        // Resizing to the maximum runs the layout, which must not write parameters either.
        opened->setSize (1600, 1980);
        // Each editor is destroyed at the end of its pass, so destruction is covered too.
        EXPECT_EQ (opened->getNumChildComponents(), 63);
    }

    EXPECT_EQ (watch.valueChanges, 0);
    EXPECT_EQ (watch.gestures, 0);

    // Compared exactly, so even a round trip through a knob's range would be caught.
    for (size_t i = 0; i < slotsBefore.size(); ++i)
        EXPECT_EQ (processor->paramValues[i].load(), slotsBefore[i]) << "slot " << i;
}

//==============================================================================
TEST (TorvaneEditorAboutButton, HitAreaIncludesItsEdges)
{
    struct Case
    {
        float x, y;
        bool hit;
    };

    // The button covers x 714 to 736 and y 13 to 33 in design units, edges included, and a tenth
    // of a unit past any edge misses.
    const Case cases[] {
        { 714.0f, 13.0f, true }, { 736.0f, 33.0f, true }, { 725.0f, 20.0f, true },
        { 713.9f, 20.0f, false }, { 736.1f, 20.0f, false },
        { 725.0f, 12.9f, false }, { 725.0f, 33.1f, false },
    };

    // isOnAboutButton takes design-space coordinates and needs no editor.
    for (const auto& c : cases)
        EXPECT_EQ (Access::isOnAboutButton (c.x, c.y), c.hit) << c.x << ", " << c.y;
}

TEST_F (TorvaneEditorTest, PressOnTheQuestionMarkOpensTheCardAndAPressOnTheCardClosesIt)
{
    struct Case
    {
        int width, x, y;
        bool opens;
    };

    // The points are in window pixels and are divided by width / 800 before the hit test, as the
    // notes on the scaled cases show.
    const Case cases[] {
        { 800, 714, 13, true },
        { 800, 736, 33, true },
        { 800, 713, 20, false },
        { 800, 720, 34, false },
        { 1600, 1428, 66, true },  // x' = 714, y' = 33
        { 1600, 1427, 40, false }, // x' = 713.5
        { 1600, 1440, 67, false }, // y' = 33.5
        { 400, 357, 7, true },     // x' = 714, y' = 14
    };

    openEditor();
    editor->setVisible (true); // as in a window: hit testing looks at visible components only
    auto& overlay = Access::aboutOverlay (*editor);

    for (const auto& c : cases)
    {
        // Every case resizes the same editor, so each one starts with the card that the previous
        // case closed.
        editor->setSize (c.width, c.width * 990 / 800);
        // This fails if the previous case's press on the card did not close it.
        ASSERT_FALSE (overlay.isVisible());

        // The "?" lies on the editor's own surface, so the press reaches the editor itself.
        EXPECT_EQ (editor->getComponentAt (c.x, c.y), editor.get());

        // The press goes to the editor at that window point.
        press (*editor, { (float) c.x, (float) c.y });
        EXPECT_EQ (overlay.isVisible(), c.opens) << c.width << ": " << c.x << ", " << c.y;

        if (c.opens)
        {
            // In front of every control, under JUCE's resizer only; it now takes the next press.
            EXPECT_EQ (editor->getIndexOfChildComponent (&overlay), editor->getNumChildComponents() - 2);
            EXPECT_EQ (editor->getComponentAt (c.x, c.y), &overlay);

            // Any point on the card closes it, and 400, 500 is near its middle in the card's own
            // coordinates at every scale.
            press (overlay, { 400.0f, 500.0f });
            EXPECT_FALSE (overlay.isVisible());
        }
    }
}

//==============================================================================
class TorvaneEditorPaintTest : public TorvaneEditorTest,
                               public ::testing::WithParamInterface<int>
{
protected:
    // Each width gets its own editor and one rendering, which every test then samples.
    void SetUp() override
    {
        openEditor();
        editor->setSize (GetParam(), GetParam() * 990 / 800);
        scale = (float) GetParam() / 800.0f;
        image = render (*editor);
    }

    /** The pixel under a design-space point. */
    juce::Colour at (float designX, float designY) const
    {
        // The position is truncated after scaling, so at scale 0.5 design point 767.5 reads pixel
        // 383.
        return image.getPixelAt ((int) (designX * scale), (int) (designY * scale));
    }

    float scale = 1.0f;
    juce::Image image;
};

TEST_P (TorvaneEditorPaintTest, ScanlinesDarkenEveryThirdRow)
{
    // Left of the frame nothing but the gradient and the scanlines is drawn. A scanline row is one
    // design unit, so at half scale it covers half a pixel row and two of every three rows get one.
    struct Rows
    {
        int width, x, scanRow, clearRow;
        float coverage;
    };

    // Each pair puts a pixel row the scanline reaches next to one it misses, so the clear row
    // gives the colour the line is blended on.
    const Rows rows[] { { 400, 1, 301, 302, 0.5f }, { 800, 3, 600, 601, 1.0f }, { 1600, 6, 1201, 1202, 1.0f } };

    for (const auto& r : rows)
    {
        if (r.width != GetParam())
            continue;

        const auto clear = image.getPixelAt (r.x, r.clearRow);
        // The scanline pixel must match the line's colour blended on its clear neighbour at the
        // row's coverage, within a tolerance of 1.
        EXPECT_TRUE (coloursNear (image.getPixelAt (r.x, r.scanRow), blended (clear, 0x1a000000, r.coverage), 1)) << "scanline";
        // The scanline pixel must also have less blue than its clear neighbour.
        EXPECT_LT (image.getPixelAt (r.x, r.scanRow).getBlue(), clear.getBlue());
    }
}

TEST_P (TorvaneEditorPaintTest, TopPanelsAccentLineLiesOnRowFiftyThree)
{
    const int x = (int) (100 * scale);
    // At scale 2, design row 53 starts at pixel 106 and the one-unit line also covers 107; at
    // scale 0.5 it falls in pixel 26 (26.5 truncated).
    const int accentRow = (int) (53 * scale);
    // Row 55 lies below the line and gives the background the line is blended on.
    const int rowBelow = (int) (55 * scale);
    // At half scale the one-unit line covers the lower half of a pixel row, give or take JUCE's
    // edge sampling.
    const float coverage = scale < 1.0f ? 0.5f : 1.0f;
    // Looser tolerance at half scale, where the half-covered row depends on edge sampling.
    const int tolerance = scale < 1.0f ? 8 : 3;

    const auto expected = blended (image.getPixelAt (x, rowBelow), 0x8c9933ff, coverage);
    EXPECT_TRUE (coloursNear (image.getPixelAt (x, accentRow), expected, tolerance));
    // Only at scale 2 does the line span two pixel rows.
    if (scale > 1.0f)
    {
        EXPECT_TRUE (coloursNear (image.getPixelAt (x, accentRow + 1), expected, tolerance)) << "two rows at scale 2";
    }
}

TEST_P (TorvaneEditorPaintTest, OuterFrameRunsAlongTheLeftEdge)
{
    // The frame's 1.2-unit line is centred on x 6 (5.4 to 6.6): at scale 2 it fully covers pixel 11,
    // at scale 1 it covers 60 % of pixel 5 and at half scale 30 % of pixel 2.
    struct Column
    {
        int width, x;
        float coverage;
        int tolerance;
    };

    const Column columns[] { { 400, 2, 0.3f, 6 }, { 800, 5, 0.6f, 3 }, { 1600, 11, 1.0f, 2 } };
    const int y = (int) (500 * scale);
    // The background is read at x 1, left of the frame at every scale: the frame starts at 5.4
    // units, which is still 2.7 pixels at half scale.
    const auto background = image.getPixelAt (1, y);

    for (const auto& c : columns)
    {
        // Only the entry for the current width applies.
        if (c.width == GetParam())
        {
            EXPECT_TRUE (coloursNear (image.getPixelAt (c.x, y), blended (background, 0x809933ff, c.coverage), c.tolerance));
        }
    }
}

TEST_P (TorvaneEditorPaintTest, OnlyTheRightmostHeaderLedIsLit)
{
    // Points are pixel centres in design units; the gap between LEDs gives the colour each LED is
    // blended on.
    const auto gap = at (767.5f, 23.5f);
    // The LEDs sit 12 units apart, and the rightmost, LED 0, is the lit one.
    EXPECT_TRUE (coloursNear (at (773.5f, 23.5f), blended (gap, 0xe69933ff), 3)) << "LED 0";
    EXPECT_TRUE (coloursNear (at (761.5f, 23.5f), blended (gap, 0x339933ff), 3)) << "LED 1";
    EXPECT_TRUE (coloursNear (at (749.5f, 23.5f), blended (gap, 0x339933ff), 3)) << "LED 2";
}

TEST_P (TorvaneEditorPaintTest, DropOverlayTintsTheBackgroundWhileFilesHover)
{
    const auto before = at (416.0f, 300.0f);

    // The hover flag is set directly and cleared right after rendering, so no other sample sees
    // the tint.
    Access::fileDragHover (*editor) = true;
    image = render (*editor);
    Access::fileDragHover (*editor) = false;

    // The drop picture is written only for the 800 width.
    if (GetParam() == 800)
        ComponentTestSupport::savePng (image, "editor-drop.png");

    // Design point 416, 300 lies between the knob column, which ends at 398, and the XY pad, which
    // starts at 434, so only the background shows there.
    EXPECT_TRUE (coloursNear (at (416.0f, 300.0f), blended (before, 0x2e9933ff), 2)) << "drop tint";
}

INSTANTIATE_TEST_SUITE_P (Scales, TorvaneEditorPaintTest, ::testing::Values (400, 800, 1600));

TEST_F (TorvaneEditorTest, AboutCardSitsCentredWithItsCornerAt220And355)
{
    openEditor();
    editor->setSize (800, 990); // the pixels below are the design's, whatever screen the test runs on
    // 720, 20 lies on the question mark at design size, so this press opens the card.
    press (*editor, { 720.0f, 20.0f });
    ASSERT_TRUE (Access::aboutOverlay (*editor).isVisible());

    const auto image = render (*editor);
    ComponentTestSupport::savePng (image, "editor-about.png");
    const juce::Colour face (0xff0d0820), band (0xff13082a);

    // Each pair samples just inside and just outside one edge of the card whose corner is at 220,
    // 355; the bottom-right corner falls between 574, 628 and 582, 637.
    EXPECT_EQ (image.getPixelAt (222, 500), face);                      // left edge, inside
    EXPECT_NE (image.getPixelAt (218, 500), face);                      // left edge, outside
    EXPECT_EQ (image.getPixelAt (300, 356), band);                      // top edge, inside the title band
    EXPECT_NE (image.getPixelAt (300, 353), band);                      // above the card
    EXPECT_EQ (image.getPixelAt (574, 628), face);                      // bottom-right corner, inside
    EXPECT_NE (image.getPixelAt (582, 637), face);                      // bottom-right corner, outside
    EXPECT_TRUE (coloursNear (image.getPixelAt (300, 399), blended (face, 0x809933ff), 1)) << "band rule";
}

TEST_F (TorvaneEditorTest, ViewsCoverEverythingTheEditorLeavesUnpaintedBeneathThem)
{
    // At design width the editor paints nothing of its own under the inside of the XY pad and
    // the analysis views; that only shows the same picture if each view, painted over any
    // background whatever, gives the same pixels there.
    openEditor();
    // A sine over the 512 scope samples gives the oscilloscope a trace to draw.
    for (int i = 0; i < 512; ++i)
        processor->scopeBuffer[(size_t) i].store (std::sin ((float) i * 0.05f));
    // All levels at 1 with spectrumReady set, so the analyser's next tick takes them in.
    for (auto& level : processor->spectrumLevels)
        level.store (1.0f);
    processor->spectrumReady = true;
    // The timers are driven by hand so both views have the values before they paint.
    Access::oscilloscope (*editor).timerCallback();
    Access::spectrumAnalyzer (*editor).timerCallback();
    Access::xyPad (*editor).setValues (1.0f, 1.0f); // puck, glow and column across the top right

    // Each view is paired with its corner size, which defines the rounded area it must cover.
    const std::pair<juce::Component*, float> views[] { { &Access::xyPad (*editor), GlitchXYPad::cornerSize },
                                                       { &Access::oscilloscope (*editor), GlitchOscilloscope::cornerSize },
                                                       { &Access::spectrumAnalyzer (*editor), SpectrumAnalyzer::cornerSize } };

    for (const auto& [view, cornerSize] : views)
    {
        // view = view copies the structured binding, which a C++17 lambda cannot capture directly.
        const auto over = [view = view] (juce::Colour background)
        {
            juce::Image image (juce::Image::ARGB, view->getWidth(), view->getHeight(), true);
            juce::Graphics g (image);
            g.fillAll (background);
            view->paint (g);
            return image;
        };

        const auto onBlack = over (juce::Colours::black), onWhite = over (juce::Colours::white);
        // The inside of the rounded view, which the editor leaves unpainted.
        const auto covered = Access::coveredByRoundedView (view->getLocalBounds(), cornerSize);
        int differing = 0;

        for (int y = 0; y < view->getHeight(); ++y)
            for (int x = 0; x < view->getWidth(); ++x)
                if (covered.containsPoint ({ x, y }) && onBlack.getPixelAt (x, y) != onWhite.getPixelAt (x, y))
                    ++differing;

        EXPECT_EQ (differing, 0) << view->getWidth() << " x " << view->getHeight();

        // The rim left to the editor really does let it show: a corner, and the right-hand column.
        EXPECT_NE (onBlack.getPixelAt (0, 0), onWhite.getPixelAt (0, 0));
        EXPECT_NE (onBlack.getPixelAt (view->getWidth() - 1, view->getHeight() / 2),
                   onWhite.getPixelAt (view->getWidth() - 1, view->getHeight() / 2));
    }
}

namespace
{
/** Mean column of the pixels in the XY pad's area painted in (nearly) the puck's core colour, or -1
    when there are none: where a picture of the whole editor shows the puck. Nothing else on the
    pad comes near that light pink; the pad's border blends into the core where the puck sits on
    the bottom edge. */
float puckColumn (const juce::Image& image, juce::Rectangle<int> pad)
{
    // Pixels within a channel distance of 16 count as the puck's core colour.
    const juce::Colour core { 0xffffbbddu };
    float sum = 0.0f;
    int count = 0;
    for (int y = pad.getY(); y < pad.getBottom(); ++y)
        for (int x = pad.getX(); x < pad.getRight(); ++x)
            if (ComponentTestSupport::channelDistance (image.getPixelAt (x, y), core) <= 16)
            {
                // Adding 0.5 takes the pixel centre, so a single pixel at x 500 gives column
                // 500.5.
                sum += (float) x + 0.5f;
                ++count;
            }
    // Returning -1 when nothing matches makes the near-comparison fail by a wide margin.
    return count > 0 ? sum / (float) count : -1.0f;
}
} // namespace

/** The editor as the app shows it once its timer has brought in the processor's values (the pad's
    puck at the RATE knob's position, not where the pad starts), and where that puts the puck. */
class EditorPictureTest : public TorvaneEditorTest
{
protected:
    void SetUp() override
    {
        openEditor();
        // On a small screen the editor opens smaller; the picture is always of the design size.
        editor->setSize (800, 990);
        // One timer tick brings the processor's values into the editor, moving the puck to the
        // place RATE gives it.
        editor->timerCallback();
    }

    juce::Rectangle<int> pad() { return Access::xyPad (*editor).getBoundsInParent(); }

    float expectedPuckColumn()
    {
        const auto rate = processor->paramValues[(size_t) ParamSlot::rate].load();
        // positionFromRate gives a fraction of the pad's width, e.g. 0.5 with the pad at x 434 and
        // 330 wide puts the expected column at 599.
        return (float) pad().getX() + (float) pad().getWidth() * TorvaneEditor::positionFromRate (rate);
    }
};

// scripts/screenshot.sh copies this rendering to docs/editor.png, the picture the README shows.
TEST_F (EditorPictureTest, WritesTheFullEditorRenderingAsPng)
{
    const auto image = render (*editor);

    // savePng writes into QM_TEST_OUTPUT_DIR, the folder the read-back below loads from.
    ComponentTestSupport::savePng (image, "editor.png");

    const auto readBack = juce::ImageFileFormat::loadFrom (juce::File (QM_TEST_OUTPUT_DIR).getChildFile ("editor.png"));
    EXPECT_EQ (readBack.getWidth(), 800);
    EXPECT_EQ (readBack.getHeight(), 990);
    // Read back from the file, so the check covers the PNG that was written, not only the image in
    // memory.
    EXPECT_NEAR (puckColumn (readBack, pad()), expectedPuckColumn(), 1.0f);
}

// Fonts differ between machines, the puck's place does not.
TEST_F (EditorPictureTest, CommittedPictureShowsThePuckWhereTheAppDoes)
{
    // The picture kept in QM_DOCS_DIR; if it is missing or unreadable the test stops at the next
    // assertion.
    const auto committed = juce::ImageFileFormat::loadFrom (juce::File (QM_DOCS_DIR).getChildFile ("editor.png"));
    ASSERT_TRUE (committed.isValid());
    // The committed picture must show the puck within one pixel of where the current code puts it.
    EXPECT_NEAR (puckColumn (committed, pad()), expectedPuckColumn(), 1.0f) << "docs/editor.png is stale: bash scripts/screenshot.sh";
}
