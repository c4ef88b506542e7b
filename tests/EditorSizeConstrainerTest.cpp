// The editor's size rules against screens that exist only in the test: each case puts the editor's
// window somewhere on a user area and drags an edge or the corner, as JUCE's resizers do, and the
// window must end where the rules say and never reach off the area.
#include "EditorSizeConstrainer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
/** The editor's window on a screen: the editor component's bounds stand for its place on the
    screen, in editor pixels from its top-left corner (a host may scale it), and the window adds
    the stand-alone app's frame (title bar and notice above, borders all round). */
struct ScreenModel
{
    ScreenModel (std::optional<juce::Rectangle<int>> userArea, float scale)
        : constrainer ([this, userArea, scale]() -> std::optional<EditorSizeConstrainer::Placement> {
              if (! userArea.has_value())
                  return std::nullopt;
              const auto onScreen = editorOnScreen (scale);
              return EditorSizeConstrainer::Placement { *userArea, frame.addedTo (onScreen), onScreen, scale };
          })
    {
        constrainer.setFixedAspectRatio (800.0 / 990.0);
        constrainer.setSizeLimits (400, 495, 1600, 1980);
    }

    juce::Rectangle<int> editorOnScreen (float scale) const
    {
        return editor.getBounds().withSize (juce::roundToInt ((float) editor.getWidth() * scale),
                                            juce::roundToInt ((float) editor.getHeight() * scale));
    }

    juce::BorderSize<int> frame { 60, 4, 4, 4 };
    juce::Component editor;
    EditorSizeConstrainer constrainer;
};

enum class Handle
{
    corner, // the editor's corner resizer: bottom and right
    top,    // the window's top border
    left    // the window's left border
};

/** Asks the constrainer for a drag of the handle by (dx, dy), as JUCE's resizers ask. */
void drag (ScreenModel& screen, Handle handle, int dx, int dy)
{
    const auto from = screen.editor.getBounds();

    switch (handle)
    {
        case Handle::corner:
            screen.constrainer.setBoundsForComponent (&screen.editor, from.withSize (from.getWidth() + dx, from.getHeight() + dy),
                                                      false, false, true, true);
            break;
        case Handle::top:
            screen.constrainer.setBoundsForComponent (&screen.editor, from.withTop (from.getY() + dy), true, false, false, false);
            break;
        case Handle::left:
            screen.constrainer.setBoundsForComponent (&screen.editor, from.withLeft (from.getX() + dx), false, true, false, false);
            break;
    }
}
} // namespace

TEST (EditorSizeConstrainer, NoDragTakesTheWindowOffTheUserAreaItIsOn)
{
    struct Case
    {
        const char* what;
        std::optional<juce::Rectangle<int>> userArea;
        juce::Rectangle<int> editor; // where it stands before the drag
        Handle handle;
        int dx, dy;
        juce::Rectangle<int> expected;
        float scale = 1.0f;
    };

    const juce::Rectangle<int> laptop { 0, 0, 1366, 768 }, fullHd { 0, 0, 1920, 1080 };

    const Case cases[] {
        // The app as it opens on a 1366 x 768 screen: the window fills the screen's height.
        { "1366 x 768 as the app opens, 40 px right", laptop, { 404, 66, 564, 698 }, Handle::corner, 40, 0, { 404, 66, 564, 698 } },
        { "1366 x 768 as the app opens, far out", laptop, { 404, 66, 564, 698 }, Handle::corner, 2000, 2000, { 404, 66, 564, 698 } },
        { "1366 x 768 as the app opens, 200 px in", laptop, { 404, 66, 564, 698 }, Handle::corner, -200, -200, { 404, 66, 402, 498 } },
        { "1366 x 768 on a second screen", juce::Rectangle<int> (1920, 0, 1366, 768), { 2324, 66, 564, 698 }, Handle::corner, 40, 0,
          { 2324, 66, 564, 698 } },
        // 1920 x 1080: the app opens at the design size 16 px from the top.
        { "1920 x 1080 as the app opens, 40 px right", fullHd, { 563, 76, 800, 990 }, Handle::corner, 40, 0, { 563, 76, 808, 1000 } },
        { "1920 x 1080 as the app opens, far out", fullHd, { 563, 76, 800, 990 }, Handle::corner, 2000, 2000, { 563, 76, 808, 1000 } },
        { "1920 x 1080 from the top left, far out", fullHd, { 4, 60, 400, 495 }, Handle::corner, 2000, 2000, { 4, 60, 816, 1010 } },
        { "1920 x 1080 near the bottom right, far out", fullHd, { 1400, 500, 400, 495 }, Handle::corner, 2000, 2000,
          { 1400, 500, 465, 575 } },
        { "1920 x 1080 less a 40 px panel on top", juce::Rectangle<int> (0, 40, 1920, 1040), { 564, 100, 400, 495 }, Handle::corner,
          2000, 2000, { 564, 100, 784, 970 } },
        { "1920 x 1080, the top border far up", fullHd, { 563, 76, 400, 495 }, Handle::top, 0, -500, { 557, 60, 413, 511 } },
        { "1920 x 1080, the left border far left", fullHd, { 30, 76, 400, 495 }, Handle::left, -500, 0, { 4, 60, 426, 527 } },
        // Moved past the bottom by its title bar: a drag out does not pull it back, one in shrinks it.
        { "1920 x 1080, past the bottom, out", fullHd, { 563, 500, 564, 698 }, Handle::corner, 100, 100, { 563, 500, 564, 698 } },
        { "1920 x 1080, past the bottom, in", fullHd, { 563, 500, 564, 698 }, Handle::corner, -100, -100, { 563, 500, 483, 598 } },
        // A host that shows the editor at twice its size on the screen.
        { "1920 x 1080 at scale 2, far out", fullHd, { 100, 60, 400, 495 }, Handle::corner, 2000, 2000, { 100, 60, 408, 505 }, 2.0f },
        // Room for more than the largest size, and no screen at all: the plain limits.
        { "3840 x 2160, far out", juce::Rectangle<int> (0, 0, 3840, 2160), { 104, 160, 800, 990 }, Handle::corner, 2000, 2000,
          { 104, 160, 1600, 1980 } },
        { "no screen, far out", std::nullopt, { 0, 0, 800, 990 }, Handle::corner, 4000, 4000, { 0, 0, 1600, 1980 } },
        { "no screen, far in", std::nullopt, { 0, 0, 800, 990 }, Handle::corner, -1000, -1000, { 0, 0, 400, 495 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScreenModel screen (c.userArea, c.scale);
        screen.editor.setBounds (c.editor);

        drag (screen, c.handle, c.dx, c.dy);

        EXPECT_EQ (screen.editor.getBounds().toString(), c.expected.toString());
        // JUCE rounds whichever side it derives from the other.
        const double width = screen.editor.getWidth(), height = screen.editor.getHeight();
        EXPECT_TRUE (std::abs (height - width * 990.0 / 800.0) <= 0.5 || std::abs (width - height * 800.0 / 990.0) <= 0.5)
            << "keeps its shape";

        if (c.userArea.has_value() && c.userArea->contains (screen.frame.addedTo (c.editor)))
        {
            EXPECT_TRUE (c.userArea->contains (screen.frame.addedTo (screen.editorOnScreen (c.scale))))
                << "a window on the area stays on it";
        }

        // A host sizing the editor itself asks for the limits between checks.
        EXPECT_EQ (screen.constrainer.getMaximumWidth(), 1600);
        EXPECT_EQ (screen.constrainer.getMaximumHeight(), 1980);
    }
}

TEST (EditorSizeConstrainer, TheCornerShrinksTheWindowAndGrowsItBackToWhatTheScreenHolds)
{
    struct Case
    {
        const char* screen;
        juce::Rectangle<int> userArea;
        juce::Rectangle<int> opened; // the editor where the app opens it
        juce::Rectangle<int> largest;
    };

    const Case cases[] {
        { "1024 x 600", { 0, 0, 1024, 600 }, { 301, 66, 428, 530 }, { 301, 66, 428, 530 } },
        { "1366 x 768", { 0, 0, 1366, 768 }, { 404, 66, 564, 698 }, { 404, 66, 564, 698 } },
        { "1920 x 1080", { 0, 0, 1920, 1080 }, { 563, 76, 800, 990 }, { 563, 76, 808, 1000 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.screen);
        ScreenModel screen (c.userArea, 1.0f);
        screen.editor.setBounds (c.opened);

        drag (screen, Handle::corner, -150, -150);
        EXPECT_LT (screen.editor.getWidth(), c.opened.getWidth());
        EXPECT_EQ (screen.editor.getPosition(), c.opened.getPosition());

        // Out a step at a time and then far beyond the screen, as a hand drags it.
        for (int step = 0; step < 10; ++step)
            drag (screen, Handle::corner, 40, 40);
        drag (screen, Handle::corner, 3000, 3000);
        EXPECT_EQ (screen.editor.getBounds().toString(), c.largest.toString());
    }
}

