#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

/** The editor's size rules: its fixed aspect ratio and its smallest and largest sizes (set through
    juce::ComponentBoundsConstrainer's own setters), and, once the editor is in a window on a
    screen, no larger than that screen can show.

    Every resize that comes through here (the corner resizer, a stand-alone window's border, a
    constrained setBounds) stays within the largest size of the editor's shape whose window fits the
    usable area of the display it is on with windowFrameAllowance to spare, the rule the opening
    size follows too. A drag, moreover, never grows the window past that area on the sides it grows
    towards, so the corner stays where the hand can reach it to shrink the window again. The
    smallest size always wins, and a window already partly off the area is not shrunk for it.

    A host that sizes the editor itself asks only for the plain limits and the aspect ratio
    (getMaximumWidth() and its kin), which stay as they were set: the host keeps its own window on
    its screen. Without a window on a screen, as in headless tests, only the plain limits hold. */
class EditorSizeConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    /** Where the editor's window stands, in screen pixels. */
    struct Placement
    {
        /** The usable area of the display the window is on. */
        juce::Rectangle<int> userArea;
        /** The whole window, its frame included. */
        juce::Rectangle<int> window;
        /** The editor within that window. */
        juce::Rectangle<int> editor;
        /** Screen pixels per editor pixel: a host may show the editor scaled. */
        float scale = 1.0f;
    };

    /** The editor's placement at the moment, or nothing while it is in no window on a screen. */
    using PlacementSource = std::function<std::optional<Placement>()>;

    /** Follows the window that shows the given editor. */
    explicit EditorSizeConstrainer (juce::Component& editor);

    /** Takes the placement from the given source, so tests can put the editor on any screen. */
    explicit EditorSizeConstrainer (PlacementSource source);

    /** Room left on the screen, both across and down, for the window around the editor.
        The stand-alone app's title bar (26 pixels), input-muted notice (30) and borders (4 + 4)
        take 64; the other 6 are there because that window centres itself while its borders are
        still 1 pixel wide and keeps its corner when they widen, so it settles 3 pixels below and
        right of the centre, which needs twice that much room. */
    static constexpr int windowFrameAllowance = 70;

    /** The widest size of the given shape (width over height), between smallestWidth and
        largestWidth wide, whose height is at most roomHeight and width at most roomWidth; the
        smallest where none fits. Heights round as this class's base rounds them, so a size given
        here passes through checkBounds unchanged. */
    static juce::Rectangle<int> largestOfShape (double widthOverHeight, int smallestWidth, int largestWidth,
                                                int roomWidth, int roomHeight);

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                      bool isStretchingBottom, bool isStretchingRight) override;

private:
    /** The largest size the screen allows now, in editor pixels, for a resize from `current`. */
    juce::Rectangle<int> largestOnScreen (const Placement& placement, juce::Rectangle<int> current, bool top,
                                          bool left, bool bottom, bool right) const;

    PlacementSource placementSource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorSizeConstrainer)
};
