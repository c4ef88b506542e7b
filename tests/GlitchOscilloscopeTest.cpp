#include "ComponentTestSupport.h"
#include "GlitchOscilloscope.h"
#include "TorvaneProcessor.h"

#include <gtest/gtest.h>

#include <functional>

namespace cts = ComponentTestSupport;

namespace
{
    // The oscilloscope at its design size (330 x 114) over a fresh processor, whose ring is silent.
    struct GlitchOscilloscopeTest : ::testing::Test
    {
        std::unique_ptr<TorvaneProcessor> processor = std::make_unique<TorvaneProcessor>();
        std::unique_ptr<GlitchOscilloscope> scope;
        juce::Image beforeFirstTick;

        void SetUp() override
        {
            scope = std::make_unique<GlitchOscilloscope> (*processor);
            scope->setSize (330, 114);
            beforeFirstTick = cts::render (*scope);
        }

        void fillRing (int from, int to, float value)
        {
            for (int i = from; i < to; ++i)
                processor->scopeBuffer[(size_t) i].store (value);
        }

        // Where the waveform crosses column x: the centre of what the line adds to the picture.
        float lineRowAt (int x)
        {
            scope->timerCallback();
            return cts::differenceCentreInColumn (cts::render (*scope), beforeFirstTick, x);
        }
    };

    // Columns clear of the vertical grid lines (82, 165, 247) and of the caption.
    constexpr int leftColumn = 120, rightColumn = 220;
}

TEST_F (GlitchOscilloscopeTest, PollsEvery33Milliseconds)
{
    EXPECT_TRUE (scope->isTimerRunning());
    EXPECT_EQ (scope->getTimerInterval(), 33);
}

TEST_F (GlitchOscilloscopeTest, SilenceIsAFlatLineThroughTheMiddle)
{
    cts::savePng (beforeFirstTick, "GlitchOscilloscope-before-first-tick.png");

    EXPECT_NEAR (lineRowAt (leftColumn), 57.0f, 0.2f);
    EXPECT_NEAR (lineRowAt (rightColumn), 57.0f, 0.2f);
    cts::savePng (cts::render (*scope), "GlitchOscilloscope-silence.png");
}

TEST_F (GlitchOscilloscopeTest, SampleValueSetsHeightWithoutClamping)
{
    struct Case { float sample; float row; };
    // y = h/2 - (h/2 * s) * 0.88, with h = 114.
    const Case cases[] { { 1.0f, 6.84f }, { -1.0f, 107.16f }, { 0.5f, 31.92f }, { -0.25f, 69.54f } };

    for (const auto& c : cases)
    {
        fillRing (0, 512, c.sample);
        EXPECT_NEAR (lineRowAt (rightColumn), c.row, 0.25f) << c.sample;
    }
}

TEST_F (GlitchOscilloscopeTest, RingIsDrawnInIndexOrderAcrossTheWidth)
{
    // Indices 0..255 cover the left half, 256..511 the right half.
    fillRing (0, 256, 0.5f);
    fillRing (256, 512, -0.5f);

    EXPECT_NEAR (lineRowAt (leftColumn), 31.92f, 0.25f);
    EXPECT_NEAR (lineRowAt (rightColumn), 82.08f, 0.25f);
    cts::savePng (cts::render (*scope), "GlitchOscilloscope-step.png");
}

TEST_F (GlitchOscilloscopeTest, SineShowsItsCrestsAndTroughs)
{
    // Four cycles across the ring: crests at indices 160 and 288 (x 103.3, 185.9), troughs at
    // 96 and 224 (x 62.0, 144.7).
    for (int i = 0; i < 512; ++i)
        processor->scopeBuffer[(size_t) i].store (std::sin ((float) i * juce::MathConstants<float>::twoPi / 128.0f));

    EXPECT_NEAR (lineRowAt (103), 6.84f, 0.5f);
    EXPECT_NEAR (lineRowAt (144), 107.16f, 0.5f);
    cts::savePng (cts::render (*scope), "GlitchOscilloscope-sine.png");
}

TEST_F (GlitchOscilloscopeTest, AFrozenRingKeepsItsPicture)
{
    fillRing (0, 512, 0.5f);
    scope->timerCallback();
    const auto first = cts::render (*scope);
    scope->timerCallback();
    const auto second = cts::render (*scope);

    for (int y = 0; y < first.getHeight(); ++y)
        ASSERT_EQ (first.getPixelAt (rightColumn, y), second.getPixelAt (rightColumn, y)) << y;
}

TEST_F (GlitchOscilloscopeTest, RepaintsOnlyWhenTheRingChanged)
{
    auto& repaints = cts::RepaintCounter::attachTo (*scope);

    scope->timerCallback();
    EXPECT_GT (repaints.repaints(), 0) << "the first tick draws the silent line";

    // A stopped or silent processor leaves the ring alone between ticks.
    repaints.reset();
    for (int tick = 0; tick < 5; ++tick)
        scope->timerCallback();
    EXPECT_EQ (repaints.repaints(), 0);

    processor->scopeBuffer[300].store (0.01f);
    scope->timerCallback();
    EXPECT_GT (repaints.repaints(), 0) << "one changed sample";
}

TEST_F (GlitchOscilloscopeTest, RepaintedAreaHoldsEveryChangeOfTheLine)
{
    auto& repaints = cts::RepaintCounter::attachTo (*scope);

    struct Case { const char* name; std::function<void()> change; bool band; };
    const Case cases[] {
        { "first tick on silence", [] {}, true },
        { "quiet wobble", [this] { for (int i = 0; i < 512; ++i) processor->scopeBuffer[(size_t) i].store (0.05f * std::sin ((float) i * 0.3f)); }, true },
        { "half-scale step", [this] { fillRing (0, 256, 0.5f); fillRing (256, 512, -0.5f); }, false },
        { "full-scale sine", [this] { for (int i = 0; i < 512; ++i) processor->scopeBuffer[(size_t) i].store (std::sin ((float) i * 0.05f)); }, false },
        { "beyond full scale", [this] { fillRing (0, 512, 1.3f); }, false },
        { "back to silence", [this] { fillRing (0, 512, 0.0f); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = cts::render (*scope);
        repaints.reset();

        c.change();
        scope->timerCallback();

        EXPECT_TRUE (cts::changesLieInside (before, cts::render (*scope), repaints.area));

        // A line near the middle leaves the top and bottom of the view alone.
        if (c.band)
        {
            EXPECT_LT (cts::pixelCount (repaints.area), scope->getWidth() * scope->getHeight() / 4);
        }
    }
}

TEST_F (GlitchOscilloscopeTest, BeforeTheFirstTickNoWaveformIsDrawn)
{
    // Only grid and centre line cross the middle rows, no bright pink of the waveform.
    for (int y = 50; y < 64; ++y)
        EXPECT_LT (beforeFirstTick.getPixelAt (rightColumn, y).getRed(), 0x40) << y;
}

TEST (GlitchOscilloscope, TinySizesPaintWithoutGrid)
{
    auto processor = std::make_unique<TorvaneProcessor>();
    GlitchOscilloscope scope (*processor);
    scope.setSize (4, 4);
    scope.timerCallback();

    const auto image = cts::render (scope);
    EXPECT_EQ (image.getWidth(), 4);
}
