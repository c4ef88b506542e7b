/*
 * Checks the XY pad control as a user and its editor drive it: presses and drags turn the pointer
 * into values clamped to 0..1, with y rising upward, and setValues moves the puck without
 * reporting. A fixture sizes the pad to 330 x 276, counts its repaints and records each onChange
 * report. Further tests compare the repainted area with the pixels that change between two
 * renders. Paint tests render a fresh pad at given values and probe single pixels for the puck,
 * the grid lines and the amount column.
 */
#include "ComponentTestSupport.h"
#include "GlitchXYPad.h"

#include <gtest/gtest.h>

namespace CTS = ComponentTestSupport;

namespace
{
    // Expected pixel colours: the puck body and core are compared exactly, while the grid and
    // column colours are composited over a sampled background to predict a translucent line.
    const juce::Colour puckColour { 0xffff2299u };
    const juce::Colour puckCoreColour { 0xffffbbddu };
    const juce::Colour gridColour { 0xe61a0f35u };
    const juce::Colour columnColour { 0x1a9933ffu };

    /** A pad at its 330 x 276 design size that records every onChange. */
    struct PadFixture : public ::testing::Test
    {
        PadFixture()
        {
            pad.setSize (330, 276);
            // Tests read repaints() before and after one action, or reset() the counter and read
            // the area it has gathered since.
            repaints = &CTS::RepaintCounter::attachTo (pad);
            pad.onChange = [this] (float x, float y) { reported.push_back ({ x, y }); };
        }

        // Points outside the pad are passed unchanged, so the clamping inside the pad's handlers
        // is what gets tested.
        void press (int x, int y)  { pad.mouseDown (CTS::mouseEventAt (pad, juce::Point<int> { x, y }.toFloat())); }
        void dragTo (int x, int y) { pad.mouseDrag (CTS::mouseEventAt (pad, juce::Point<int> { x, y }.toFloat())); }

        juce::Point<float> values() const { return { pad.getXValue(), pad.getYValue() }; }

        GlitchXYPad pad;
        CTS::RepaintCounter* repaints = nullptr;
        std::vector<juce::Point<float>> reported;
    };

    juce::Image renderPad (float x, float y)
    {
        GlitchXYPad pad;
        pad.setSize (330, 276);
        pad.setValues (x, y);
        return CTS::renderPaint (pad);
    }
}

//==============================================================================
TEST (GlitchXYPad, StartsAtItsDefaultsWithACrosshairCursorAndNoSize)
{
    GlitchXYPad pad;
    // x 0.09 and y 0 put the puck near the bottom-left corner before any size is set.
    EXPECT_EQ (pad.getXValue(), 0.09f);
    EXPECT_EQ (pad.getYValue(), 0.0f);
    EXPECT_EQ (pad.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::CrosshairCursor));
    EXPECT_TRUE (pad.getBounds().isEmpty());
}

TEST_F (PadFixture, PressesAndDragsReportTheClampedPointer)
{
    struct Case { const char* name; bool isPress; juce::Point<int> at; juce::Point<float> expected; bool moves; };
    // Values follow x / 330 and 1 - y / 276, clamped to 0..1: the press at (660, 69) gives x = 2,
    // clamped to 1, and y = 1 - 0.25 = 0.75. Cases run in order on one pad, so "beyond the bottom
    // right" lands where the previous drag already left the puck: it still reports but does not
    // repaint.
    const Case cases[] = {
        { "top-left pixel",             true,  { 0, 0 },      { 0.0f, 1.0f }, true },
        { "bottom-right corner",        false, { 330, 276 },  { 1.0f, 0.0f }, true },
        { "beyond the bottom right",    false, { 500, 400 },  { 1.0f, 0.0f }, false },
        { "above and left, outside",    false, { -20, -30 },  { 0.0f, 1.0f }, true },
        { "below, inside horizontally", false, { 165, 300 },  { 0.5f, 0.0f }, true },
        { "middle",                     true,  { 165, 138 },  { 0.5f, 0.5f }, true },
        { "press outside",              true,  { 660, 69 },   { 1.0f, 0.75f }, true },
        { "a third of the way",         false, { 110, 184 },  { 110.0f / 330.0f, 1.0f - 184.0f / 276.0f }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        reported.clear();
        const auto repaintsBefore = repaints->repaints();

        if (c.isPress)
            press (c.at.x, c.at.y);
        else
            dragTo (c.at.x, c.at.y);

        EXPECT_EQ (values(), c.expected);
        EXPECT_EQ (reported, std::vector<juce::Point<float>> { c.expected });
        // Reporting and repainting are separate: every event reports, but only an event that moves
        // the puck repaints.
        EXPECT_EQ (repaints->repaints() > repaintsBefore, c.moves) << "repainted";
    }
}

TEST_F (PadFixture, EveryPressReportsEvenWhenNothingChangedAndReleaseReportsNothing)
{
    // 66 / 330 = 0.2 and 1 - 207 / 276 = 0.25; the second, identical press must still report, and
    // the release adds no report.
    press (66, 207);
    press (66, 207);
    pad.mouseUp (CTS::mouseEventAt (pad, juce::Point<int> { 66, 207 }.toFloat()));

    const juce::Point<float> expected { 0.2f, 0.25f };
    EXPECT_EQ (reported, (std::vector<juce::Point<float>> { expected, expected }));
}

TEST_F (PadFixture, HeldFromThePressUntilTheReleaseWhichReportsThroughOnDragEnd)
{
    int releases = 0;
    pad.onDragEnd = [&releases] { ++releases; };
    EXPECT_FALSE (pad.isHeld());

    press (66, 207);
    dragTo (100, 100);
    EXPECT_TRUE (pad.isHeld());
    EXPECT_EQ (releases, 0);

    pad.mouseUp (CTS::mouseEventAt (pad, juce::Point<int> { 100, 100 }.toFloat()));
    EXPECT_FALSE (pad.isHeld());
    EXPECT_EQ (releases, 1);
    // Two reports, one from the press and one from the drag; the release only calls onDragEnd.
    EXPECT_EQ (reported.size(), 2u);
}

TEST_F (PadFixture, SetValuesClampsAndRepaintsOnlyAPuckThatMovedWithoutReporting)
{
    struct Case { float x, y; juce::Point<float> stored; bool moves; };
    // Rows run in order, so whether a row repaints depends on what the previous row stored; the
    // second and third rows both leave the puck at (1, 0).
    const Case cases[] = {
        { 1.7f, -0.2f, { 1.0f, 0.0f }, true },
        { 1.0f, 0.0f,  { 1.0f, 0.0f }, false }, // what the editor's timer does on every idle tick
        { 2.0f, -1.0f, { 1.0f, 0.0f }, false }, // clamped to where the puck already is
        { -3.0f, 4.0f, { 0.0f, 1.0f }, true },
        { 0.3f, 0.6f,  { 0.3f, 0.6f }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        const auto repaintsBefore = repaints->repaints();

        pad.setValues (c.x, c.y);

        EXPECT_EQ (values(), c.stored);
        EXPECT_EQ (repaints->repaints() > repaintsBefore, c.moves);
    }

    // setValues never calls onChange, even when it moves the puck.
    EXPECT_TRUE (reported.empty());
}

TEST_F (PadFixture, RepaintedAreaHoldsEverythingAMoveChangesAndLittleElse)
{
    struct Case { const char* name; juce::Point<float> from, to; };
    // Each row sets the start values, renders, then moves. Every pixel that differs between the
    // two renders must lie inside the gathered repaint area, with no whole-component repaint, and
    // the area must stay under a third of the 91080 pixels, which is 30360.
    const Case cases[] = {
        { "a step to the right",           { 0.5f, 0.5f },   { 0.52f, 0.5f } },
        { "a step up",                     { 0.5f, 0.5f },   { 0.5f, 0.53f } },
        { "corner to corner",              { 0.0f, 0.0f },   { 1.0f, 1.0f } },
        { "the amount column appears",     { 0.3f, 0.02f },  { 0.3f, 0.03f } },
        { "the amount column goes",        { 0.7f, 0.9f },   { 0.7f, 0.0f } },
        { "puck half off the bottom left", { 0.09f, 0.0f },  { 0.62f, 0.7f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        pad.setValues (c.from.x, c.from.y);
        const auto before = CTS::renderPaint (pad);
        repaints->reset();

        pad.setValues (c.to.x, c.to.y);

        EXPECT_TRUE (CTS::changesLieInside (before, CTS::renderPaint (pad), repaints->area));
        EXPECT_EQ (repaints->wholeRepaints, 0);
        EXPECT_LT (CTS::pixelCount (repaints->area), pad.getWidth() * pad.getHeight() / 3);
    }

    // A drag repaints the same way.
    const auto before = CTS::renderPaint (pad);
    repaints->reset();
    // Starts from the last row's values (0.62, 0.7) and moves through the mouse path instead of
    // setValues.
    dragTo (40, 250);
    EXPECT_TRUE (CTS::changesLieInside (before, CTS::renderPaint (pad), repaints->area));
}

TEST (GlitchXYPad, MouseHandlersSkipAnEmptyCallback)
{
    GlitchXYPad pad;
    pad.setSize (330, 276);
    pad.mouseDown (CTS::mouseEventAt (pad, juce::Point<int> { 33, 0 }.toFloat()));
    pad.mouseUp (CTS::mouseEventAt (pad, juce::Point<int> { 33, 0 }.toFloat()));
    // 33 / 330 = 0.1, and the top row gives y = 1; with no onChange set, the press and release
    // must still update the values.
    EXPECT_EQ (pad.getXValue(), 0.1f);
    EXPECT_EQ (pad.getYValue(), 1.0f);
}

//==============================================================================
TEST (GlitchXYPadPaint, PuckSitsAtTheValues)
{
    struct Case { float x, y; juce::Point<int> core, body; };
    // The puck centre is (x * 330, (1 - y) * 276); for 0.9 and 0.1 that is (297, 248.4). The core
    // pixel is at or next to the centre, and the body pixel a few pixels away from it.
    const Case cases[] = {
        { 0.5f, 0.5f, { 165, 138 }, { 168, 138 } }, // centre (165, 138)
        { 0.2f, 0.75f, { 66, 69 },  { 66, 65 } },   // centre (66, 69)
        { 0.9f, 0.1f, { 296, 247 }, { 297, 251 } }, // centre (297, 248.4)
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        const auto image = renderPad (c.x, c.y);

        EXPECT_EQ (image.getPixelAt (c.core.x, c.core.y), puckCoreColour);
        EXPECT_EQ (image.getPixelAt (c.body.x, c.body.y), puckColour);
    }
}

TEST (GlitchXYPadPaint, GridDividesThePadIntoSixths)
{
    // Puck and its crosshair well away from the probes.
    const auto image = renderPad (0.8f, 0.2f);

    // Vertical lines at x = 55, 110 and horizontal ones at y = 46, 92 (i x size / 6, truncated).
    struct Probe { juce::Point<int> onLine, beside, otherSide; };
    // Each probe takes the pixel beside the line as background; the pixel on the other side must
    // match it within 1 per channel, and the line pixel must equal that opaque background with the
    // grid colour composited over it.
    const Probe probes[] = {
        { { 55, 20 },  { 54, 20 },  { 56, 20 } },
        { { 110, 20 }, { 109, 20 }, { 111, 20 } },
        { { 300, 46 }, { 300, 45 }, { 300, 47 } },
        { { 20, 92 },  { 20, 91 },  { 20, 93 } },
    };

    for (const auto& p : probes)
    {
        SCOPED_TRACE (p.onLine.toString());
        const auto background = image.getPixelAt (p.beside.x, p.beside.y);

        EXPECT_EQ (background.getAlpha(), 0xff);
        EXPECT_TRUE (CTS::coloursNear (image.getPixelAt (p.otherSide.x, p.otherSide.y), background, 1));
        EXPECT_TRUE (CTS::coloursNear (image.getPixelAt (p.onLine.x, p.onLine.y), background.overlaidWith (gridColour), 1));
    }
}

TEST (GlitchXYPadPaint, AmountColumnRunsFromThePuckDownOnlyAboveTheThreshold)
{
    // x 0.55 puts the puck at x 181.5: the column covers pixels 180 to 182, the crosshair only 181.
    struct Case { float y; bool column; };
    // y 0 puts the puck on the bottom edge, where no column is drawn; 0.5 and 1 draw one. The
    // pixel (186, 250), a few pixels right of the column, serves as the background.
    const Case cases[] = { { 0.0f, false }, { 0.5f, true }, { 1.0f, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.y);
        const auto image = renderPad (0.55f, c.y);
        const auto background = image.getPixelAt (186, 250);
        const auto expected = c.column ? background.overlaidWith (columnColour) : background;

        EXPECT_TRUE (CTS::coloursNear (image.getPixelAt (180, 250), expected, 1));
        EXPECT_TRUE (CTS::coloursNear (image.getPixelAt (182, 250), expected, 1));
    }

    // At full amount the column reaches the top: a pixel above the glow still shows it.
    const auto image = renderPad (0.55f, 1.0f);
    const auto atTop = renderPad (0.55f, 0.0f); // puck at the bottom, no column
    // A tolerance of 0: any difference at row 60 shows that the column runs from the puck at the
    // top down past the glow.
    EXPECT_FALSE (CTS::coloursNear (image.getPixelAt (180, 60), atTop.getPixelAt (180, 60), 0));
}
