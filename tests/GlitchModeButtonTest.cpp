#include "ComponentTestSupport.h"
#include "GlitchModeButton.h"

#include <gtest/gtest.h>

namespace cts = ComponentTestSupport;

namespace
{
    // An engine button at its place in the editor: 330 x 23, purple accent.
    struct GlitchModeButtonTest : ::testing::Test
    {
        GlitchModeButton button { "STRETCHER", 0xff9933ff };

        void SetUp() override
        {
            button.setSize (330, 23);
            button.setVisible (true);
        }

        juce::Image look (bool on, bool highlighted, bool down = false)
        {
            button.setToggleState (on, juce::dontSendNotification);
            return cts::renderButton (button, highlighted, down);
        }
    };

    // Inside the glow, clear of the text and the frame.
    constexpr int fillX = 10, fillY = 11;
    // The middle of the top edge: fully covered by the 1.5-unit frame.
    constexpr int borderX = 165, borderY = 0;

    struct LookCase
    {
        const char* name;
        bool on, highlighted;
        juce::uint32 fill;   // background, with the glow over it where the button is on
        juce::uint32 border;
    };

    // Hovered colours follow juce::Colour::brighter: 255 - (255 - c) / (1 + amount), truncated
    // (background by 0.25, frame by 0.2). The glow is the stored accent at alpha 0x12, so it moves
    // the background 18/255 of the way towards 0x9933ff, hovered or not. Blended values are JUCE's
    // integer blend, which may land one below the exact fraction; they are exact so that a glow
    // drawn from the brightened accent (one or two steps off) shows.
    const LookCase lookCases[] {
        { "off",        false, false, 0xff0d0820, 0xff2a1055 },
        { "offHovered", false, true,  0xff3d394c, 0xff4d3771 },
        { "on",         true,  false, 0xff210d3e, 0xff9933ff },
        { "onHovered",  true,  true,  0xff4c3a64, 0xffaa55ff },
    };
}

TEST_F (GlitchModeButtonTest, FillAndFrameFollowToggleAndHover)
{
    for (const auto& c : lookCases)
    {
        SCOPED_TRACE (c.name);
        const auto image = look (c.on, c.highlighted);
        cts::savePng (image, juce::String ("GlitchModeButton-") + c.name + ".png");

        EXPECT_LE (cts::channelDistance (image.getPixelAt (fillX, fillY), juce::Colour (c.fill)), 0)
            << image.getPixelAt (fillX, fillY).toDisplayString (true);
        EXPECT_LE (cts::channelDistance (image.getPixelAt (borderX, borderY), juce::Colour (c.border)), 1)
            << image.getPixelAt (borderX, borderY).toDisplayString (true);
    }
}

TEST_F (GlitchModeButtonTest, TextIsAccentWhenOnAndBrightensOnHover)
{
    // The brightest pixel of the caption reaches the text colour where a glyph stem covers it fully.
    auto brightestRed = [] (const juce::Image& image)
    {
        int best = 0;
        for (int y = 4; y < 19; ++y)
            for (int x = 130; x < 200; ++x)
                best = juce::jmax (best, (int) image.getPixelAt (x, y).getRed());
        return best;
    };

    auto expectTextRed = [&] (bool on, bool highlighted, int red)
    {
        EXPECT_EQ (brightestRed (look (on, highlighted)), red) << on << highlighted;
    };

    expectTextRed (true, false, 0x99);
    expectTextRed (true, true, 0xb0);    // 255 - 102 / 1.3, truncated
    expectTextRed (false, false, 0x55);
    expectTextRed (false, true, 0x7c);   // 255 - 170 / 1.3, truncated
}

TEST_F (GlitchModeButtonTest, PressedLooksHovered)
{
    for (const bool on : { false, true })
    {
        const auto hovered = look (on, true, false);
        const auto pressed = look (on, true, true);

        for (int y = 0; y < hovered.getHeight(); ++y)
            for (int x = 0; x < hovered.getWidth(); ++x)
                ASSERT_EQ (hovered.getPixelAt (x, y), pressed.getPixelAt (x, y)) << x << "," << y;
    }
}

TEST_F (GlitchModeButtonTest, PressAndReleaseFlipsTheLatchAndTheLook)
{
    button.setClickingTogglesState (true);
    int clicks = 0;
    bool stateSeenByClick = false;
    button.onClick = [&] { ++clicks; stateSeenByClick = button.getToggleState(); };

    const juce::Point<float> position { 100.0f, 10.0f };

    cts::press (button, position);
    EXPECT_FALSE (button.getToggleState());
    const auto held = cts::render (button);
    EXPECT_LE (cts::channelDistance (held.getPixelAt (fillX, fillY), juce::Colour (0xff3d394c)), 0)
        << "held looks hovered";

    cts::release (button, position);
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (clicks, 1);
    EXPECT_TRUE (stateSeenByClick) << "the click callback sees the new state";

    cts::press (button, position);
    cts::release (button, position);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_FALSE (stateSeenByClick);
}

TEST_F (GlitchModeButtonTest, ExternalToggleStateCallsNoCallback)
{
    button.setClickingTogglesState (true);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    button.setToggleState (true, juce::dontSendNotification);

    EXPECT_EQ (clicks, 0);
    EXPECT_EQ (cts::render (button).getPixelAt (borderX, borderY), juce::Colour (0xff9933ff));
}

TEST (GlitchModeButton, AccentColourDrivesFrameAndGlow)
{
    GlitchModeButton freeze ("FREEZE", 0xff22aaff);
    freeze.setSize (162, 34);
    freeze.setToggleState (true, juce::dontSendNotification);

    const auto image = cts::renderButton (freeze, false, false);
    cts::savePng (image, "GlitchModeButton-freeze-on.png");

    EXPECT_EQ (image.getPixelAt (81, 0), juce::Colour (0xff22aaff));
    // 0x1222aaff over 0xff180a30.
    EXPECT_LE (cts::channelDistance (image.getPixelAt (10, 17), juce::Colour (0xff18153e)), 0)
        << image.getPixelAt (10, 17).toDisplayString (true);
}
