/*
 * Tests RotaryKnob's value clamping and change reporting, its value-to-angle law, its drag and
 * wheel gestures, its caption-driven value text and its painted pixels. KnobFixture routes the
 * knob's callbacks into counters and a vector, so each test can compare exactly what was reported
 * and how often the knob repainted. TextlessKnob blanks the caption and the value text, so
 * rendered pixels anywhere on the dial can be probed. Paint tests find pixels by turning an angle
 * and a distance from the dial's centre into image coordinates.
 */
#include "ComponentTestSupport.h"
#include "RotaryKnob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace CTS = ComponentTestSupport;

namespace
{
    // Colours the paint tests expect at probed pixels. Most are compared through coloursNear with
    // a tolerance; the pointer and the middle value LED are compared exactly.
    const juce::Colour litLed { 0xa69933ffu };
    const juce::Colour litLedHovering { 0xd99933ffu };
    const juce::Colour valueLed { 0xffff2299u };
    const juce::Colour unlitLed { 0xe61e1040u };
    const juce::Colour pointerColour { 0xffff2299u };
    const juce::Colour valueArcColour { 0x8c9933ffu };
    const juce::Colour hoverRingColour { 0x389933ffu };

    // The dial's geometry at the 80 x 100 design size: centre (40, 45), body radius 25.6.
    constexpr float centreX = 40.0f, centreY = 45.0f, bodyRadius = 25.6f;

    // Angles run clockwise from straight up, so x adds sin and y subtracts cos because image y
    // grows downwards. For example, angle 0 at distance 36.6 gives (40, 8.4), which floors to
    // pixel (40, 8).
    juce::Colour pixelAtAngle (const juce::Image& image, float angleDegrees, float distance)
    {
        const auto radians = juce::degreesToRadians (angleDegrees);
        const auto x = centreX + distance * std::sin (radians);
        const auto y = centreY - distance * std::cos (radians);
        return image.getPixelAt ((int) std::floor (x), (int) std::floor (y));
    }

    juce::Colour ledPixel (const juce::Image& image, int led)
    {
        // The 15 LEDs are spread evenly over the 270-degree sweep, 270/14 degrees apart: LED 0 is
        // at -135, LED 7 at 0 and LED 14 at +135. All sit at radius 25.6 + 11 = 36.6.
        return pixelAtAngle (image, -135.0f + (float) led * 270.0f / 14.0f, bodyRadius + 11.0f);
    }

    /** A 0..1 knob that records its callbacks and repaints. */
    struct KnobFixture : public ::testing::Test
    {
        // Each callback appends or counts, so tests can check both the values reported and how
        // many gestures began and ended.
        KnobFixture()
        {
            knob.onValueChange = [this] (float v) { reported.push_back (v); };
            knob.onDragStart = [this] { ++dragStarts; };
            knob.onDragEnd = [this] { ++dragEnds; };
        }

        // Positions are in the knob's own coordinates; only vertical movement between successive
        // events matters to a drag.
        void press (int x, int y)   { knob.mouseDown (CTS::mouseEventAt (knob, juce::Point<int> { x, y }.toFloat())); }
        void dragTo (int x, int y)  { knob.mouseDrag (CTS::mouseEventAt (knob, juce::Point<int> { x, y }.toFloat())); }
        void release (int x, int y) { knob.mouseUp (CTS::mouseEventAt (knob, juce::Point<int> { x, y }.toFloat())); }

        void wheel (float dx, float dy, bool reversed = false, bool smooth = false)
        {
            // Every wheel event lands on the dial centre; its position does not affect the step.
            knob.mouseWheelMove (CTS::mouseEventAt (knob, juce::Point<int> { 40, 45 }.toFloat()), CTS::wheel (dx, dy, reversed, smooth));
        }

        // Lets drag and wheel expectations be stated in degrees rather than in values.
        float angle() const { return knob.valueToAngle (knob.getValue()); }

        // A 0..1 range starting at 0, under a caption that the value-text rules show as a
        // percentage.
        RotaryKnob knob { "DEPTH", 0.0f, 1.0f, 0.0f };
        // wholeRepaints counts whole-component repaints, which the tests compare before and after
        // each call.
        CTS::RepaintCounter& repaints = CTS::RepaintCounter::attachTo (knob);
        std::vector<float> reported;
        int dragStarts = 0, dragEnds = 0;
    };

    /** A knob with no text at all, so every pixel of the dial can be probed. */
    struct TextlessKnob
    {
        // The empty caption and the empty value text leave no text drawn over the dial.
        explicit TextlessKnob (float value) : knob ("", 0.0f, 1.0f, value)
        {
            knob.textFromValue = [] (float) { return juce::String(); };
        }

        juce::Image render() { return CTS::renderPaint (knob); }

        RotaryKnob knob;
    };
}

//==============================================================================
TEST (RotaryKnob, ConstructorKeepsItsDefaultUnclampedUntilTheFirstSet)
{
    // A default outside the range is stored unclamped and shown as plain "5". Only the first set
    // clamps it, here to 1.
    RotaryKnob knob ("AMOUNT", 0.0f, 1.0f, 5.0f);

    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (0, 0, 80, 100));
    EXPECT_EQ (knob.getValue(), 5.0f);
    EXPECT_EQ (knob.getValueText(), "5");
    EXPECT_TRUE (knob.getTooltip().isEmpty());

    knob.setValueSilently (5.0f);
    EXPECT_EQ (knob.getValue(), 1.0f);
}

TEST_F (KnobFixture, SetValueClampsAndRepaintsAndReportsOnlyWhenTheValueChanges)
{
    // stored is the clamped input, and changes is whether stored differs from the value held
    // before. The third row clamps 7 to the 1 already held, so nothing repaints or reports; the
    // comparison is made after clamping.
    struct Case { float input, stored; bool changes; };
    const Case cases[] = {
        { 5.0f,   1.0f,  true },
        { 1.0f,   1.0f,  false },
        { 7.0f,   1.0f,  false }, // clamps to the value it already has
        { -3.0f,  0.0f,  true },
        { 0.25f,  0.25f, true },
        { 0.25f,  0.25f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input);
        // The repaint count is taken per case, so each row checks only its own call.
        const auto repaintsBefore = repaints.wholeRepaints;
        reported.clear();

        knob.setValue (c.input);

        EXPECT_EQ (knob.getValue(), c.stored);
        EXPECT_EQ (repaints.wholeRepaints - repaintsBefore, c.changes ? 1 : 0);
        EXPECT_EQ (reported, c.changes ? std::vector<float> { c.stored } : std::vector<float> {});
    }
}

TEST_F (KnobFixture, SetValueSilentlyRepaintsButNeverReports)
{
    // A silent set repaints when the clamped value changes, but never calls onValueChange.
    knob.setValueSilently (5.0f);
    EXPECT_EQ (knob.getValue(), 1.0f);
    EXPECT_EQ (repaints.wholeRepaints, 1);

    knob.setValueSilently (1.0f);
    EXPECT_EQ (repaints.wholeRepaints, 1);

    knob.setValueSilently (-0.5f);
    EXPECT_EQ (knob.getValue(), 0.0f);
    EXPECT_EQ (repaints.wholeRepaints, 2);

    EXPECT_TRUE (reported.empty());
}

TEST (RotaryKnob, AngleLawsSpan270DegreesWithoutClamping)
{
    RotaryKnob knob ("PITCH", -24.0f, 24.0f, 0.0f);

    struct Case { float value, angle; };
    // The angle is linear, spanning 270 degrees across the range and centred on its middle: 12 in
    // -24..24 gives 12/48 × 270 = 67.5. Values beyond the range map past ±135 in both directions,
    // and angleToValue inverts the mapping.
    const Case cases[] = { { -24.0f, -135.0f }, { 0.0f, 0.0f }, { 24.0f, 135.0f }, { 12.0f, 67.5f }, { 48.0f, 270.0f }, { -48.0f, -270.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_FLOAT_EQ (knob.valueToAngle (c.value), c.angle);
        EXPECT_FLOAT_EQ (knob.angleToValue (c.angle), c.value);
    }
}

//==============================================================================
TEST_F (KnobFixture, OnePixelUpFromTheMinimumTurnsTwoDegrees)
{
    // The press itself starts the gesture. One pixel up then turns the knob 2 degrees, so the
    // value becomes 2/270 and the angle -135 + 2 = -133. The text is that value × 100 as a
    // percentage.
    press (40, 60);
    EXPECT_EQ (dragStarts, 1);
    EXPECT_TRUE (reported.empty()); // a press alone changes nothing

    dragTo (40, 59);
    EXPECT_FLOAT_EQ (knob.getValue(), 2.0f / 270.0f);
    EXPECT_FLOAT_EQ (angle(), -133.0f);
    EXPECT_EQ (reported, std::vector<float> { knob.getValue() });
    EXPECT_EQ (knob.getValueText(), "0.740741%");

    // Horizontal movement is ignored; only the change in y turns the knob.
    dragTo (75, 59); // sideways only
    EXPECT_EQ (reported.size(), 1u);

    release (75, 59);
    EXPECT_EQ (dragEnds, 1);
    EXPECT_EQ (dragStarts, 1);
}

TEST_F (KnobFixture, DragIsIncrementalFromThePreviousEvent)
{
    // From 0.5 (0 degrees), 10 px up gives +20 degrees and 5 px back down gives 10. Each drag
    // event moves the knob from the previous event's position.
    knob.setValueSilently (0.5f);
    press (10, 50);
    dragTo (10, 40); // up 10 px
    EXPECT_NEAR (angle(), 20.0f, 1.0e-4f);
    dragTo (10, 45); // down 5 px
    EXPECT_NEAR (angle(), 10.0f, 1.0e-4f);

    // A new press restarts from its own position, not from the last drag.
    press (10, 90);
    dragTo (10, 89);
    // The new press at y = 90 becomes the reference, so one pixel up adds 2 degrees to the 10
    // already set.
    EXPECT_NEAR (angle(), 12.0f, 1.0e-4f);
}

TEST_F (KnobFixture, MovementBeyondTheEndIsForgotten)
{
    // 135 px at 2 degrees each is the full 270-degree sweep from 0 to 1.
    press (40, 200);
    dragTo (40, 65); // 135 px: the whole sweep
    EXPECT_EQ (knob.getValue(), 1.0f);

    for (int y = 64; y >= 15; --y) // 50 px further up
        dragTo (40, y);

    // The value is clamped at each step and the excess is not stored, so the further 50 px change
    // nothing and report nothing.
    EXPECT_EQ (knob.getValue(), 1.0f);
    EXPECT_EQ (reported.size(), 1u);

    dragTo (40, 16); // one pixel back lowers the value at once
    // One pixel back lowers the value by 2 degrees at once, to 135 - 2 = 133.
    EXPECT_FLOAT_EQ (angle(), 133.0f);
    EXPECT_EQ (reported.size(), 2u);
}

TEST_F (KnobFixture, ReleaseWithoutDragEndsTheGestureAndKeepsTheValue)
{
    // A press without movement still opens and closes a gesture, once each.
    knob.setValueSilently (0.3f);
    press (40, 40);
    release (40, 40);

    EXPECT_EQ (dragStarts, 1);
    EXPECT_EQ (dragEnds, 1);
    EXPECT_EQ (knob.getValue(), 0.3f);
    EXPECT_TRUE (reported.empty());
}

TEST (RotaryKnob, MouseHandlersSkipEmptyCallbacks)
{
    // No callbacks are set, so the handlers must run with empty std::function members. Dragging 10
    // px up from 0.5 gives 20 degrees, and the wheel notch adds 2.5, for 22.5.
    RotaryKnob knob ("AMOUNT", 0.0f, 1.0f, 0.5f);
    knob.mouseDown (CTS::mouseEventAt (knob, juce::Point<int> { 40, 50 }.toFloat()));
    knob.mouseDrag (CTS::mouseEventAt (knob, juce::Point<int> { 40, 40 }.toFloat()));
    knob.mouseUp (CTS::mouseEventAt (knob, juce::Point<int> { 40, 40 }.toFloat()));
    knob.mouseWheelMove (CTS::mouseEventAt (knob, juce::Point<int> { 40, 40 }.toFloat()), CTS::wheel (0.0f, 1.0f));

    EXPECT_NEAR (knob.valueToAngle (knob.getValue()), 22.5f, 1.0e-4f);
}

//==============================================================================
TEST_F (KnobFixture, EachWheelEventIsOneStepOfTwoAndAHalfDegrees)
{
    // Each event is one 2.5-degree step whatever its size. Positive dy turns the knob up; zero dy
    // with nonzero dx turns it down. The reversed and smooth flags make no difference, and at
    // either end the value stays clamped.
    struct Case { const char* name; float start, dx, dy; bool reversed, smooth; float expectedAngle; };
    const Case cases[] = {
        { "small up",             0.5f, 0.0f,  0.01f, false, false,   2.5f },
        { "large up",             0.5f, 0.0f,  40.0f, false, false,   2.5f },
        { "down",                 0.5f, 0.0f, -0.3f,  false, false,  -2.5f },
        { "horizontal only",      0.5f, 1.0f,  0.0f,  false, false,  -2.5f },
        { "reversed is ignored",  0.5f, 0.0f,  0.2f,  true,  false,   2.5f },
        { "smooth is ignored",    0.5f, 0.0f,  0.2f,  false, true,    2.5f },
        { "up at the maximum",    1.0f, 0.0f,  1.0f,  false, false, 135.0f },
        { "down at the minimum",  0.0f, 0.0f, -1.0f,  false, false, -135.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        knob.setValueSilently (c.start);
        reported.clear();

        wheel (c.dx, c.dy, c.reversed, c.smooth);

        EXPECT_NEAR (angle(), c.expectedAngle, 1.0e-4f);
        // A report is expected only when the notch actually changed the value.
        EXPECT_EQ (reported.size(), c.start == knob.getValue() ? 0u : 1u);

        // A notch that turns the knob is a touch of its own; one at an end touches nothing.
        EXPECT_EQ (dragStarts, (int) reported.size());
        // Every wheel gesture that starts must also end.
        EXPECT_EQ (dragEnds, dragStarts);
        // The counters are reset so each row counts only its own notch.
        dragStarts = dragEnds = 0;
    }

    // Under a held knob, a notch belongs to the hand's touch.
    knob.setValueSilently (0.5f);
    // While the mouse holds the knob, the notch changes the value inside the existing gesture: no
    // extra start, and the end comes only with the release.
    press (40, 40);
    wheel (0.0f, 1.0f);
    EXPECT_EQ (dragStarts, 1);
    EXPECT_EQ (dragEnds, 0);
    release (40, 40);
    EXPECT_EQ (dragEnds, 1);
}

// An owner whose values come in steps coarser than a notch (here tenths, 27 degrees apart).
TEST_F (KnobFixture, WithLegalValuesEachNotchLandsOnTheNextOne)
{
    // With legal values in tenths, a notch moves to the next legal value in its direction. A
    // starting value between two legal ones first snaps, so 0.53 becomes 0.5 and a notch down
    // lands on 0.4. From 0.02, a notch down lands on 0.0.
    knob.snapToLegalValue = [] (float v) { return std::round (v * 10.0f) / 10.0f; };

    struct Case { const char* name; float start, dy, expected; bool reports; };
    const Case cases[] = {
        { "up from a legal value",           0.5f,   1.0f, 0.6f, true },
        { "down from a legal value",         0.5f,  -1.0f, 0.4f, true },
        { "up from between two",             0.53f,  1.0f, 0.6f, true },
        { "down from between two",           0.53f, -1.0f, 0.4f, true }, // the owner holds 0.5
        { "up at the maximum",               1.0f,   1.0f, 1.0f, false },
        { "down from just above the minimum", 0.02f, -1.0f, 0.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        knob.setValueSilently (c.start);
        reported.clear();

        wheel (0.0f, c.dy);

        EXPECT_FLOAT_EQ (knob.getValue(), c.expected);
        EXPECT_EQ (reported, c.reports ? std::vector<float> { knob.getValue() } : std::vector<float> {});
    }
}

TEST_F (KnobFixture, WithLegalValuesTheHandIsFollowedUntilTheReleaseSettlesInsideTheGesture)
{
    // During a drag the value follows the hand without snapping. On release it snaps, and the
    // snapped value is reported before onDragEnd.
    knob.snapToLegalValue = [] (float v) { return std::round (v * 10.0f) / 10.0f; };
    std::vector<std::string> events;
    // The callbacks are replaced so that changes and ends are recorded in one ordered list.
    knob.onValueChange = [&events] (float v) { events.push_back ("change " + juce::String (v).toStdString()); };
    knob.onDragEnd = [&events] { events.push_back ("end"); };

    knob.setValueSilently (0.5f);
    EXPECT_FALSE (knob.isHeld());
    press (40, 50);
    dragTo (40, 45); // 10 degrees up
    EXPECT_TRUE (knob.isHeld());
    // 5 px up is 10 degrees, or 10/270 of the range above 0.5.
    EXPECT_NEAR (knob.getValue(), 0.5f + 10.0f / 270.0f, 1.0e-6f);

    events.clear();
    release (40, 45);
    EXPECT_FALSE (knob.isHeld());
    EXPECT_EQ (knob.getValue(), 0.5f);
    EXPECT_EQ (events, (std::vector<std::string> { "change 0.5", "end" }));

    // A press that moves nothing leaves even a value between two legal ones alone.
    knob.setValueSilently (0.53f);
    events.clear();
    press (40, 50);
    release (40, 50);
    // Because nothing moved, no snap is applied on release and only the gesture's end is reported.
    EXPECT_EQ (knob.getValue(), 0.53f);
    EXPECT_EQ (events, std::vector<std::string> { "end" });
}

TEST (RotaryKnob, WheelIsNotPassedOnToTheParent)
{
    struct Parent : public juce::Component
    {
        // The parent counts any wheel events passed up to it; the knob is expected to consume
        // them.
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
        int wheels = 0;
    };

    Parent parent;
    RotaryKnob knob ("AMOUNT", 0.0f, 1.0f, 0.5f);
    parent.addAndMakeVisible (knob);

    knob.mouseWheelMove (CTS::mouseEventAt (knob, juce::Point<int> { 40, 40 }.toFloat()), CTS::wheel (0.0f, 1.0f));
    EXPECT_EQ (parent.wheels, 0);
}

//==============================================================================
TEST (RotaryKnob, ValueTextFollowsTheFirstMatchingCaptionRule)
{
    struct Case { const char* caption; float value; const char* text; };
    const Case cases[] = {
        { "LFO FREQ",    5.0f,          "5.00 Hz" },
        { "AUTO RATE",   2.5f,          "2.50 Hz" },
        { "Rate",        0.5f,          "0.5" },      // contains is case-sensitive
        { "PITCH RATE",  1.0f,          "1.00 Hz" },  // the Hz rule comes before the semitone rule
        { "PITCH",       -0.04f,        "-0.0 st" },  // a small negative keeps its sign
        { "GR PITCH",    12.0f,         "12.0 st" },
        { "MASTER",      -6.0f,         "-6.0 dB" },
        { "MASTER MIX",  0.5f,          "0.5 dB" },
        { "BIT CRUSH",   0.5f,          "50%" },
        { "DEPTH",       0.3f,          "30%" },      // the product is single precision: not 30.0000011920929
        { "AUTO DEPTH",  1.0f,          "100%" },
        { "DRY/WET",     0.75f,         "75%" },
        { "TIME",        120.0f,        "120 ms" },
        { "TIME",        33.3f,         "33.3 ms" },
        { "GRAIN MIX",   0.25f,         "25%" },
        { "FEEDBACK",    0.9f,          "90%" },
        { "SPRAY",       0.004f,        "0.4%" },
        { "PAN",         0.015f,        "C" },
        { "PAN",         -0.0199f,      "C" },
        { "PAN",         -0.5f,         "L50" },
        { "PAN",         0.3f,          "R30" },
        { "PAN",         0.02f,         "R2" },
        { "pan",         -0.5f,         "L50" },      // is ignores case
        { "AUTO PAN",    0.3f,          "0.3" },      // is compares the whole caption
        { "AMOUNT",      2.0f / 270.0f, "0.00740741" },
        { "CUTOFF",      20000.0f,      "20000" },
        { "CUTOFF",      1234567.0f,    "1.23457e+06" },
        { "RESONANCE",   0.00001f,      "1e-05" },
        { "MODE",        2.0f,          "2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.caption);
        // The range is wide enough that no test value is clamped, so only the caption rule shapes
        // the text.
        RotaryKnob knob (c.caption, -1.0e7f, 1.0e7f, c.value);
        EXPECT_EQ (knob.getValueText(), c.text);
    }
}

TEST (RotaryKnob, TextFromValueOverridesEveryCaptionRule)
{
    RotaryKnob knob ("PAN", -1.0f, 1.0f, 0.25f);
    // The custom formatter takes priority even over the PAN rule.
    knob.textFromValue = [] (float v) { return "custom " + juce::String (v); };
    EXPECT_EQ (knob.getValueText(), "custom 0.25");
}

//==============================================================================
TEST (RotaryKnobPaint, LedRingLightsUpToTheValuesOwnLed)
{
    // The value LED's index is value × 14 rounded half up: 0.035 × 14 = 0.49 gives 0, while 0.036
    // × 14 = 0.504 gives 1. LEDs below that index are lit, and those above it are unlit.
    struct Case { float value; int valueLedIndex; };
    const Case cases[] = {
        { 0.0f, 0 }, { 1.0f, 14 }, { 0.5f, 7 },
        { 0.035f, 0 }, { 0.036f, 1 }, // the index rounds half up from norm x 14
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        TextlessKnob k (c.value);
        const auto image = k.render();

        for (int led = 0; led < 15; ++led)
        {
            SCOPED_TRACE (led);
            const auto expected = led < c.valueLedIndex ? litLed : led == c.valueLedIndex ? valueLed : unlitLed;
            EXPECT_TRUE (CTS::coloursNear (ledPixel (image, led), expected));
        }
    }
}

TEST (RotaryKnobPaint, ValueLedOfTheMiddlePointsStraightUp)
{
    TextlessKnob k (0.5f);
    // Value 0.5 points at 0 degrees, and the LED's centre at radius 36.6 falls in pixel (40, 8).
    EXPECT_EQ (k.render().getPixelAt (40, 8), valueLed); // (40, 45 - 36.6)
}

TEST (RotaryKnobPaint, PointerEndsShortOfTheValueArc)
{
    struct Case { float value, angle; };
    // 1/6 of the range is 45 degrees past -135, which is -90.
    const Case cases[] = { { 0.0f, -135.0f }, { 1.0f / 6.0f, -90.0f }, { 0.5f, 0.0f }, { 1.0f, 135.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        TextlessKnob k (c.value);
        const auto image = k.render();

        // The pointer reaches r - 10 from the centre; a pixel just inside its end is solid pointer colour,
        // one two units beyond it is the body.
        EXPECT_EQ (pixelAtAngle (image, c.angle, bodyRadius - 11.0f), pointerColour);
        // A dark red channel two units past the pointer's end shows the body rather than the
        // pointer.
        EXPECT_LT (pixelAtAngle (image, c.angle, bodyRadius - 8.0f).getRed(), 0x80);
    }
}

TEST (RotaryKnobPaint, ValueArcRunsFromTheMinimumToThePointer)
{
    // The render at value 0 has no value arc, so its pixels serve as the background that the arc
    // is laid over.
    const auto empty = TextlessKnob (0.0f).render();

    struct Case { float value, probeAngle; bool onArc; };
    // Value 0.5 puts the pointer at 0 degrees, so the arc covers -90 but not 90. Value 0.25 puts
    // it at -67.5, so the arc covers -90 but not -45.
    const Case cases[] = {
        { 1.0f, -90.0f, true }, { 1.0f, 90.0f, true },
        { 0.5f, -90.0f, true }, { 0.5f, 90.0f, false },
        { 0.25f, -90.0f, true }, { 0.25f, -45.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.value) + " at " + juce::String (c.probeAngle));
        const auto image = TextlessKnob (c.value).render();
        const auto underneath = pixelAtAngle (empty, c.probeAngle, bodyRadius - 4.0f);
        const auto pixel = pixelAtAngle (image, c.probeAngle, bodyRadius - 4.0f);

        EXPECT_TRUE (CTS::coloursNear (pixel, c.onArc ? underneath.overlaidWith (valueArcColour) : underneath));
    }
}

TEST (RotaryKnobPaint, HoveringBrightensTheLitLedsAndShowsTheRing)
{
    // At value 1 every LED is lit, so LED 3 shows the lit colour, and its hover variant while
    // hovered.
    TextlessKnob k (1.0f);
    auto& repaints = CTS::RepaintCounter::attachTo (k.knob);
    // The hover ring is probed 3.5 units outside the body, at 90 degrees.
    const auto ringPixel = [] (const juce::Image& image) { return pixelAtAngle (image, 90.0f, bodyRadius + 3.5f); };

    k.knob.mouseEnter (CTS::mouseEventAt (k.knob, { 40.0f, 40.0f }));
    // Entering the knob repaints it once; exiting repaints it again.
    EXPECT_EQ (repaints.wholeRepaints, 1);
    auto image = k.render();
    EXPECT_TRUE (CTS::coloursNear (ledPixel (image, 3), litLedHovering));
    EXPECT_TRUE (CTS::coloursNear (ringPixel (image), hoverRingColour, 4)); // faint: read-back rounds more

    k.knob.mouseExit (CTS::mouseEventAt (k.knob, { 40.0f, 40.0f }));
    EXPECT_EQ (repaints.wholeRepaints, 2);
    image = k.render();
    EXPECT_TRUE (CTS::coloursNear (ledPixel (image, 3), litLed));
    // Once the mouse leaves, the ring is not drawn at all, so its pixel is fully transparent.
    EXPECT_EQ (ringPixel (image).getAlpha(), 0);
}
