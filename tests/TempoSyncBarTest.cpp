#include "ComponentTestSupport.h"
#include "TempoSyncBar.h"

#include <gtest/gtest.h>

#include <vector>

namespace cts = ComponentTestSupport;

namespace
{
    // The bar at its design size, recording what it reports.
    struct TempoSyncBarTest : ::testing::Test
    {
        TempoSyncBar bar;
        std::vector<int> reported;

        void SetUp() override
        {
            bar.setSize (80, 14);
            bar.onChange = [this] (int division) { reported.push_back (division); };
        }

        void pressAt (int x) { bar.mouseDown (cts::mouseEventAt (bar, { (float) x, 7.0f })); }
    };

    // Cells are 15.2 wide and start at 0, 16.2, 32.4, 48.6, 64.8; each owns the gap on its right.
    struct PressCase
    {
        int x;
        int division;
    };

    const PressCase pressCases[] {
        { 0, 0 }, { 16, 0 }, { 17, 1 }, { 32, 1 }, { 33, 2 }, { 48, 2 }, { 49, 3 }, { 64, 3 }, { 65, 4 }, { 80, 4 },
    };

    // The middle of cell i's top edge (covered by its 1-unit outline) and a point inside the cell
    // above its caption.
    int cellMiddle (int i) { return (int) ((float) i * 16.2f + 7.6f); }
    constexpr int outlineY = 0, insideY = 2;
}

TEST_F (TempoSyncBarTest, PressSelectsTheCellUnderIt)
{
    for (const auto& c : pressCases)
    {
        TempoSyncBar fresh;
        fresh.setSize (80, 14);
        std::vector<int> got;
        fresh.onChange = [&] (int division) { got.push_back (division); };

        fresh.mouseDown (cts::mouseEventAt (fresh, { (float) c.x, 7.0f }));

        EXPECT_EQ (got, std::vector<int> { c.division }) << "x = " << c.x;
    }
}

TEST_F (TempoSyncBarTest, SecondPressOnTheSelectedCellClearsIt)
{
    pressAt (20);
    pressAt (25);
    EXPECT_EQ (reported, (std::vector<int> { 1, -1 }));

    pressAt (20);
    pressAt (60);   // straight to another cell, no -1 in between
    pressAt (60);
    EXPECT_EQ (reported, (std::vector<int> { 1, -1, 1, 3, -1 }));
}

TEST_F (TempoSyncBarTest, PressBeyondTheLastCellIsIgnored)
{
    pressAt (10);
    pressAt (81);   // 81 / 16.2 = 5: no such cell
    pressAt (200);

    EXPECT_EQ (reported, std::vector<int> { 0 });
    // Still selected: a press on cell 0 clears it.
    pressAt (0);
    EXPECT_EQ (reported, (std::vector<int> { 0, -1 }));
}

TEST_F (TempoSyncBarTest, WorksWithoutACallback)
{
    bar.onChange = nullptr;
    pressAt (40);

    const auto image = cts::render (bar);
    EXPECT_EQ (image.getPixelAt (cellMiddle (2), outlineY), juce::Colour (0xff9933ff));
}

TEST_F (TempoSyncBarTest, ShowsOnlyTheSelectedCellLit)
{
    const auto none = cts::render (bar);
    cts::savePng (none, "TempoSyncBar-none.png");

    pressAt (50);
    const auto third = cts::render (bar);
    cts::savePng (third, "TempoSyncBar-cell3.png");

    for (int i = 0; i < TempoSyncBar::numCells; ++i)
    {
        SCOPED_TRACE (i);
        const int x = cellMiddle (i);
        EXPECT_EQ (none.getPixelAt (x, outlineY), juce::Colour (0xff2a1055));
        EXPECT_EQ (none.getPixelAt (x, insideY), juce::Colour (0xff0d0820));

        if (i == 3)
        {
            EXPECT_EQ (third.getPixelAt (x, outlineY), juce::Colour (0xff9933ff));
            // 0x1f9933ff over 0xff180a30, as JUCE's integer blend gives it.
            EXPECT_LE (cts::channelDistance (third.getPixelAt (x, insideY), juce::Colour (0xff280e49)), 0)
                << third.getPixelAt (x, insideY).toDisplayString (true);
        }
        else
        {
            EXPECT_EQ (third.getPixelAt (x, outlineY), juce::Colour (0xff2a1055));
            EXPECT_EQ (third.getPixelAt (x, insideY), juce::Colour (0xff0d0820));
        }
    }
}

TEST_F (TempoSyncBarTest, SelectedCaptionIsLight)
{
    auto brightestRedInCell = [] (const juce::Image& image, int cell)
    {
        int best = 0;
        const int left = (int) ((float) cell * 16.2f) + 2;
        for (int y = 3; y < 11; ++y)
            for (int x = left; x < left + 12; ++x)
                best = juce::jmax (best, (int) image.getPixelAt (x, y).getRed());
        return best;
    };

    pressAt (0);
    const auto image = cts::render (bar);

    // Caption colours 0xffcc88ff and 0xff553377; the 7-unit glyphs cover few pixels fully.
    EXPECT_EQ (brightestRedInCell (image, 0), 0xcc);
    EXPECT_LE (brightestRedInCell (image, 1), 0x55);
    EXPECT_GE (brightestRedInCell (image, 1), 0x48);
}
