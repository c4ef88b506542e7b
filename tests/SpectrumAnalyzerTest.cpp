/*
 * Tests the spectrum view by writing levels into the processor's atomic spectrum array, raising
 * its ready flag, driving the view's timer callback by hand and rendering the view to an image
 * whose pixels are checked. The fixture builds one processor and a 384 x 78 view over it. publish
 * fills every bin or a single bin, and tickAndRender polls and then renders, so a test publishes
 * before it ticks for the view to take new levels. The checks cover where the line and its fill
 * fall, which bins the logarithmic axis samples, how the last spectrum is held, and when repaints
 * happen and what area they cover.
 */
#include "ComponentTestSupport.h"
#include "SpectrumAnalyzer.h"
#include "TorvaneProcessor.h"

#include <gtest/gtest.h>

#include <functional>

namespace cts = ComponentTestSupport;

namespace
{
    // The spectrum view at its design size (384 x 78) over a fresh processor.
    struct SpectrumAnalyzerTest : ::testing::Test
    {
        // Built when the fixture is constructed, before SetUp runs, so the view can bind to it
        // there; it is declared before view, so it is destroyed after the view that refers to it.
        std::unique_ptr<TorvaneProcessor> processor = std::make_unique<TorvaneProcessor>();
        std::unique_ptr<SpectrumAnalyzer> view;

        void SetUp() override
        {
            view = std::make_unique<SpectrumAnalyzer> (*processor);
            view->setSize (384, 78);
        }

        // With onlyBin at -1 every bin gets the level; otherwise only that bin gets it and all
        // others get 0. The ready flag is raised last, after every level has been stored.
        void publish (float level, int onlyBin = -1)
        {
            for (int k = 0; k < TorvaneProcessor::spectrumSize; ++k)
                processor->spectrumLevels[(size_t) k].store (onlyBin < 0 || k == onlyBin ? level : 0.0f);
            processor->spectrumReady.store (true);
        }

        juce::Image tickAndRender()
        {
            // Calls the poll directly instead of waiting for the 50 ms timer, so each render
            // reflects exactly the levels published before it.
            view->timerCallback();
            return cts::render (*view);
        }
    };

    // The solid 2-unit line for a full-scale level runs from y = 0.12 h - 1 = 8.36 to 10.36, so
    // row 9 is covered entirely by 0xffcc55ff.
    constexpr int fullScaleRow = 9;

    bool isLineColour (juce::Colour c) { return cts::channelDistance (c, juce::Colour (0xffcc55ff)) <= 1; }
}

TEST_F (SpectrumAnalyzerTest, PollsEvery50Milliseconds)
{
    EXPECT_TRUE (view->isTimerRunning());
    EXPECT_EQ (view->getTimerInterval(), 50);
}

TEST_F (SpectrumAnalyzerTest, FullScaleLevelDrawsTheLineAtTwelvePercentOfTheHeight)
{
    publish (1.0f);
    const auto image = tickAndRender();
    cts::savePng (image, "SpectrumAnalyzer-full-scale.png");

    for (const int x : { 30, 200, 300 })
    {
        SCOPED_TRACE (x);
        EXPECT_TRUE (isLineColour (image.getPixelAt (x, fullScaleRow)))
            << image.getPixelAt (x, fullScaleRow).toDisplayString (true);
        // Rows three above and three below the line must not be line-coloured, which shows the
        // line stays thin.
        EXPECT_FALSE (isLineColour (image.getPixelAt (x, fullScaleRow - 3)));
        EXPECT_FALSE (isLineColour (image.getPixelAt (x, fullScaleRow + 3)));
    }

    // Taking the levels clears the flag, so a later tick without a new publish finds nothing new.
    EXPECT_FALSE (processor->spectrumReady.load()) << "the view takes the flag";
}

TEST_F (SpectrumAnalyzerTest, SilenceLiesOnTheBottomEdgeUnderAnEmptyArea)
{
    const auto fresh = cts::render (*view);
    publish (0.0f);
    const auto image = tickAndRender();
    cts::savePng (image, "SpectrumAnalyzer-silence.png");

    // The 2-unit line centred on y = h covers the last row (under the frame); nothing above the
    // 5-unit glow changes.
    EXPECT_GT (image.getPixelAt (200, 77).getRed(), fresh.getPixelAt (200, 77).getRed() + 0x40);
    // Every row above the glow, from 0 to 74, must match the render made before any levels, pixel
    // for pixel.
    for (int y = 0; y < 75; ++y)
        ASSERT_EQ (image.getPixelAt (200, y), fresh.getPixelAt (200, y)) << y;
}

TEST_F (SpectrumAnalyzerTest, AreaUnderTheLineIsFilled)
{
    const auto fresh = cts::render (*view);
    publish (1.0f);
    const auto image = tickAndRender();

    // 0x1f9933ff over the background: bluer and redder than the bare background.
    const auto below = image.getPixelAt (200, 40), bare = fresh.getPixelAt (200, 40);
    EXPECT_GT (below.getBlue(), bare.getBlue() + 15);
    EXPECT_GT (below.getRed(), bare.getRed() + 8);
}

TEST_F (SpectrumAnalyzerTest, PointsSampleBinsOnALogarithmicAxis)
{
    // Point i reads bin trunc(1000^(i/255) * 20 / 22050 * 512) and stands at x = i / 255 * w.
    struct Case { int bin; int x; int y; const char* what; };
    const Case cases[] {
        { 0,   20,  fullScaleRow, "points 0 to 28 all read bin 0 (x 0 to 42)" },
        { 14,  191, fullScaleRow, "points 126 to 128 read bin 14 (x 189.7 to 192.8)" },
        { 309, 361, 12,           "point 240 alone reads bin 309 (x 361.4)" },
        { 464, 383, 30,           "point 255 reads bin 464 at the right edge" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A silent spectrum is rendered first so that the pixel is known to stay dark when no peak
        // is present.
        publish (0.0f);
        const auto flat = tickAndRender();
        publish (1.0f, c.bin);
        const auto peak = tickAndRender();

        EXPECT_GE (peak.getPixelAt (c.x, c.y).getRed(), 0xa0) << peak.getPixelAt (c.x, c.y).toDisplayString (true);
        EXPECT_LT (flat.getPixelAt (c.x, c.y).getRed(), 0x60);

        // A neighbouring bin the axis skips leaves the picture flat there.
        publish (1.0f, c.bin + 1);
        const auto neighbour = tickAndRender();
        EXPECT_LT (neighbour.getPixelAt (c.x, c.y).getRed(), 0x60) << "bin " << c.bin + 1;
    }
}

TEST_F (SpectrumAnalyzerTest, FallingSpectrumFallsFromLeftToRight)
{
    // Levels falling with the bin: the line's row grows from left to right.
    for (int k = 0; k < TorvaneProcessor::spectrumSize; ++k)
        processor->spectrumLevels[(size_t) k].store (1.0f - (float) k / 600.0f);
    processor->spectrumReady.store (true);

    const auto image = tickAndRender();
    cts::savePng (image, "SpectrumAnalyzer-falling.png");

    // Returns the topmost row whose red reaches 0xa0 in that column, or -1 when no row does.
    auto lineRow = [&] (int x)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getRed() >= 0xa0)
                return y;
        return -1;
    };

    // Point 128 reads bin 14 (level 0.977, y = 10.9); point 240 reads bin 309 (0.485, y = 44.7).
    EXPECT_NEAR (lineRow (192), 10, 1);
    // Bin 309 gets 1 - 309/600 = 0.485, so the line at x = 361 sits far lower than the one at x =
    // 192, where bin 14 gets 0.977.
    EXPECT_NEAR (lineRow (361), 44, 1);
}

TEST_F (SpectrumAnalyzerTest, KeepsTheLastSpectrumUntilNewLevelsArrive)
{
    publish (1.0f);
    const auto shown = tickAndRender();

    // New levels without the flag are not taken.
    for (auto& level : processor->spectrumLevels)
        level.store (0.0f);
    // The flag was already cleared by the previous tick, so these zeros must be ignored and the
    // picture kept.
    const auto later = tickAndRender();

    for (int y = 0; y < shown.getHeight(); ++y)
        ASSERT_EQ (shown.getPixelAt (200, y), later.getPixelAt (200, y)) << y;
}

TEST_F (SpectrumAnalyzerTest, BeforeAnyLevelsOnlyBackgroundGridAndFrame)
{
    const auto fresh = cts::render (*view);
    cts::savePng (fresh, "SpectrumAnalyzer-before-levels.png");
    // A tick before anything has been published must not change a single pixel.
    const auto ticked = tickAndRender();

    for (int y = 0; y < fresh.getHeight(); ++y)
        for (int x = 0; x < fresh.getWidth(); ++x)
        {
            ASSERT_FALSE (isLineColour (fresh.getPixelAt (x, y))) << x << "," << y;
            ASSERT_EQ (fresh.getPixelAt (x, y), ticked.getPixelAt (x, y)) << x << "," << y;
        }
}

TEST_F (SpectrumAnalyzerTest, RepaintsOnlyWhenNewLevelsDifferFromTheShownOnes)
{
    auto& repaints = cts::RepaintCounter::attachTo (*view);

    struct Step { const char* name; std::function<void()> action; bool repainted; };
    // The steps run in order on one view, so each step is judged against the levels left by the
    // step before it. For example, "silence again" repeats the silence already shown. Bin 310 is
    // read by no point on the axis, so changing it alone causes no repaint.
    const Step steps[] {
        { "no new levels yet", [] {}, false },
        { "first levels, silent, draw the line", [this] { publish (0.0f); }, true },
        { "silence again", [this] { publish (0.0f); }, false },
        { "no new levels", [] {}, false },
        { "one bin rises", [this] { publish (0.6f, 14); }, true },
        { "the same levels once more", [this] { publish (0.6f, 14); }, false },
        { "a bin between two points", [this] { publish (0.6f, 14); processor->spectrumLevels[310].store (0.9f); }, false },
        { "levels without the flag", [this] { processor->spectrumLevels[0].store (1.0f); }, false },
    };

    for (const auto& step : steps)
    {
        // The counter is reset before each step, so a repaint is credited to that step only.
        repaints.reset();
        step.action();
        view->timerCallback();
        EXPECT_EQ (repaints.repaints() > 0, step.repainted) << step.name;
    }
}

TEST_F (SpectrumAnalyzerTest, RepaintedAreaHoldsEveryChangeOfTheLineAndItsArea)
{
    auto& repaints = cts::RepaintCounter::attachTo (*view);

    struct Case { const char* name; float level; int onlyBin; bool lowBand; };
    const Case cases[] {
        { "first silent levels", 0.0f, -1, true },
        { "a quiet floor", 0.1f, -1, true },
        { "full scale", 1.0f, -1, false },
        { "one peak", 1.0f, 14, false },
        { "another peak", 0.8f, 309, false },
        { "silence again", 0.0f, -1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The view is rendered before and after the tick, and every pixel that differs between the
        // two renders must lie inside the union of the requested repaint areas.
        const auto before = cts::render (*view);
        repaints.reset();

        publish (c.level, c.onlyBin);
        view->timerCallback();

        EXPECT_TRUE (cts::changesLieInside (before, cts::render (*view), repaints.area));

        // A low line leaves the upper part of the view alone.
        if (c.lowBand)
        {
            // For the low bands the repainted area must stay under a third of the view's 384 x 78
            // pixels, which is 9984 pixels.
            EXPECT_LT (cts::pixelCount (repaints.area), view->getWidth() * view->getHeight() / 3);
        }
    }
}
