/*
 * Checks the editor's opening size three ways: openingSize against fixed user areas, then the
 * editor's own constrainer leaving every opening size as it is, then a real editor on the primary
 * display. The size keeps the design shape of 800 by 990 and has a floor of 400 by 495. The 870 by
 * 1060 case is exactly the design size plus the frame allowance on each axis. One pixel less on
 * either axis drops to 799 by 989, since 799 × 990 / 800 ≈ 988.8, which rounds to 989.
 */
#include "TorvaneEditor.h"
#include "TorvaneProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>

TEST (EditorOpeningSize, DesignSizeWhereTheScreenHasRoomElseTheLargestOfItsShapeThatFits)
{
    struct Case
    {
        const char* screen;
        juce::Rectangle<int> userArea;
        int width, height;
    };

    // A screen's origin plays no part: the 1366 by 768 area gives the same size at x 0 and at x
    // 1920.
    const Case cases[] {
        { "no screen known", {}, 800, 990 },
        { "1920 x 1200", { 0, 0, 1920, 1200 }, 800, 990 },
        { "1920 x 1080", { 0, 0, 1920, 1080 }, 800, 990 },
        { "just room for the design size and the frame", { 0, 0, 870, 1060 }, 800, 990 },
        { "a pixel short across", { 0, 0, 869, 1060 }, 799, 989 },
        { "a pixel short down", { 0, 0, 870, 1059 }, 799, 989 },
        { "1920 x 1080 less a 40-pixel panel", { 0, 40, 1920, 1040 }, 784, 970 },
        { "1366 x 768", { 0, 0, 1366, 768 }, 564, 698 },
        { "1366 x 768 right of another screen", { 1920, 0, 1366, 768 }, 564, 698 },
        { "1280 x 800", { 0, 0, 1280, 800 }, 590, 730 },
        { "1024 x 600", { 0, 0, 1024, 600 }, 428, 530 },
        { "narrow and tall", { 0, 0, 600, 1200 }, 530, 656 },
        { "640 x 480, below the smallest size", { 0, 0, 640, 480 }, 400, 495 },
    };

    for (const auto& c : cases)
    {
        const auto size = TorvaneEditor::openingSize (c.userArea);
        EXPECT_EQ (std::make_pair (size.getWidth(), size.getHeight()), std::make_pair (c.width, c.height)) << c.screen;
    }
}

TEST (EditorOpeningSize, TheEditorsOwnConstrainerKeepsEverySizeItOpensAt)
{
    // A window that checks the editor's size against the constrainer (the stand-alone app does, as
    // it first places itself) must not move it by a pixel, whichever side it takes as given.
    auto processor = std::make_unique<TorvaneProcessor>();
    auto editor = std::make_unique<TorvaneEditor> (*processor);
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);

    std::set<std::pair<int, int>> sizes;
    // Heights from 400 to 1100 run through three ranges. The low ones are held at the 400 width
    // floor and the high ones at the 800 design width. In between, each extra pixel of height
    // yields a new width.
    for (int screenHeight = 400; screenHeight <= 1100; ++screenHeight)
    {
        const auto size = TorvaneEditor::openingSize ({ 0, 0, 2000, screenHeight });
        sizes.insert ({ size.getWidth(), size.getHeight() });
    }
    ASSERT_EQ (sizes.size(), 401u) << "every width from 400 to 800 once";

    struct Stretch
    {
        const char* side;
        bool bottom, right;
    };
    const Stretch stretches[] { { "neither side", false, false }, { "bottom", true, false }, { "right", false, true } };

    for (const auto& [width, height] : sizes)
    {
        // Every opening size stays within half a pixel of the design shape, whichever side was
        // rounded.
        EXPECT_NEAR (height, width * 990.0 / 800.0, 0.5) << width;

        for (const auto& s : stretches)
        {
            editor->setSize (width, height);
            // The flags are top, left, bottom and right stretching. Each pass resets the size
            // first, so one stretch cannot leak into the next.
            constrainer->setBoundsForComponent (editor.get(), editor->getBounds(), false, false, s.bottom, s.right);
            EXPECT_EQ (editor->getBounds().toString(), juce::Rectangle<int> (width, height).toString())
                << "stretching " << s.side;
        }
    }
}

TEST (TorvaneEditorOnScreen, OpensAtTheLargestSizeTheMainScreenHasRoomFor)
{
    const auto* screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // Without a display there is no user area to compare against, so the test skips.
    if (screen == nullptr)
        GTEST_SKIP() << "no display; ctest runs this under virtual screens of several sizes";

    auto processor = std::make_unique<TorvaneProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());

    const auto area = screen->userArea;
    const int roomWidth = area.getWidth() - EditorSizeConstrainer::windowFrameAllowance;
    const int roomHeight = area.getHeight() - EditorSizeConstrainer::windowFrameAllowance;
    const int width = editor->getWidth();
    const int height = editor->getHeight();
    SCOPED_TRACE ("screen " + area.toString().toStdString() + ", editor " + std::to_string (width) + " x "
                  + std::to_string (height));

    // createEditor must open at what openingSize gives for the primary display's user area.
    EXPECT_EQ (editor->getBounds().toString(), TorvaneEditor::openingSize (area).toString());

    if (roomWidth >= 800 && roomHeight >= 990)
    {
        EXPECT_EQ (width, 800);
        EXPECT_EQ (height, 990);
    }
    else if (roomWidth < 400 || roomHeight < 495)
    {
        EXPECT_EQ (width, 400);
        EXPECT_EQ (height, 495);
    }
    else
    {
        EXPECT_LE (width, roomWidth);
        EXPECT_LE (height, roomHeight);
        EXPECT_NEAR (height, width * 990.0 / 800.0, 0.5);
        // The size is the largest that fits: one more pixel of width overflows the room across, or
        // its derived height overflows the room down.
        EXPECT_TRUE (width + 1 > roomWidth || (width + 1) * 990.0 / 800.0 > roomHeight + 0.5)
            << "a pixel wider would still have fitted";
    }
}
