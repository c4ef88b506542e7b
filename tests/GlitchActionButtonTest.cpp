/*
 * Renders GlitchActionButton offscreen through ComponentTestSupport in its idle, hovered and
 * pressed states, and saves each image as a PNG. It then checks one fill pixel and one frame pixel
 * against expected colours. Two further tests show that the toggle state never changes the
 * rendered image, and that a simulated press and release fires onClick once without setting the
 * toggle.
 */
#include "ComponentTestSupport.h"
#include "GlitchActionButton.h"

#include <gtest/gtest.h>

namespace cts = ComponentTestSupport;

namespace
{
    // fill and border are ARGB colours expected at the fill and frame sample points.
    struct LookCase
    {
        const char* name;
        bool highlighted, down;
        juce::uint32 fill;
        juce::uint32 border;
    };

    // Idle, the frame is the accent at alpha 0x8c over the idle background (as JUCE's integer blend
    // gives it); hovered or pressed it is the solid accent.
    const LookCase lookCases[] {
        { "idle",    false, false, 0xff0d0820, 0xff6b2899 },
        { "hovered", true,  false, 0xff150530, 0xffbb44ff },
        { "pressed", true,  true,  0xff200838, 0xffbb44ff },
    };

    // Clear of the caption and the frame; the middle of the top edge.
    constexpr int fillX = 10, fillY = 17;
    // The fill point (10, 17) sits at the vertical centre of the 34-pixel-high button; the frame
    // point (165, 0) is the horizontal middle of the 330-pixel top edge.
    constexpr int borderX = 165, borderY = 0;
}

TEST (GlitchActionButton, ThreeBackgroundsAndAFrameThatTurnsSolid)
{
    // The second argument is the accent colour, which is the solid frame colour when hovered or
    // pressed.
    GlitchActionButton button ("RANDOMIZE", 0xffbb44ff);
    button.setSize (330, 34);

    for (const auto& c : lookCases)
    {
        SCOPED_TRACE (c.name);
        const auto image = cts::renderButton (button, c.highlighted, c.down);
        cts::savePng (image, juce::String ("GlitchActionButton-") + c.name + ".png");

        EXPECT_EQ (image.getPixelAt (fillX, fillY), juce::Colour (c.fill));
        // A distance of at most 0 requires an exact match; on failure the actual colour is
        // printed.
        EXPECT_LE (cts::channelDistance (image.getPixelAt (borderX, borderY), juce::Colour (c.border)), 0)
            << image.getPixelAt (borderX, borderY).toDisplayString (true);
    }
}

TEST (GlitchActionButton, ToggleStateDoesNotChangeTheLook)
{
    GlitchActionButton button ("RANDOMIZE", 0xffbb44ff);
    button.setSize (330, 34);

    const auto off = cts::renderButton (button, false, false);
    button.setToggleState (true, juce::dontSendNotification);
    const auto on = cts::renderButton (button, false, false);

    for (int y = 0; y < off.getHeight(); ++y)
        for (int x = 0; x < off.getWidth(); ++x)
            ASSERT_EQ (off.getPixelAt (x, y), on.getPixelAt (x, y)) << x << "," << y;
}

TEST (GlitchActionButton, ClickCallsBackWithoutLatching)
{
    GlitchActionButton button ("RANDOMIZE", 0xffbb44ff);
    button.setSize (330, 34);
    button.setVisible (true);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    const juce::Point<float> position { 100.0f, 17.0f };
    cts::press (button, position);
    // While the button is held down, it must show the pressed background.
    EXPECT_EQ (cts::render (button).getPixelAt (fillX, fillY), juce::Colour (0xff200838));
    cts::release (button, position);

    EXPECT_EQ (clicks, 1);
    // The click must not latch the toggle state.
    EXPECT_FALSE (button.getToggleState());
}
