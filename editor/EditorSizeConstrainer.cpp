#include "EditorSizeConstrainer.h"

#include <cmath>

namespace
{
/** The window around the editor as it stands on the desktop: the top-level component's screen
    bounds with whatever frame the window system draws around it (none where JUCE draws the frame,
    as the stand-alone app does). Nothing while the editor is in no window on a screen. */
std::optional<EditorSizeConstrainer::Placement> placementOf (juce::Component& editor)
{
    auto* window = editor.getTopLevelComponent();
    auto* peer = window->getPeer();

    if (peer == nullptr)
        return std::nullopt;

    auto bounds = window->getScreenBounds();
    if (const auto frame = peer->getFrameSizeIfPresent())
        bounds = frame->addedTo (bounds);

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds);

    if (display == nullptr)
        return std::nullopt;

    return EditorSizeConstrainer::Placement { display->userArea, bounds, editor.getScreenBounds(),
                                              juce::Component::getApproximateScaleFactorForComponent (&editor) };
}
} // namespace

EditorSizeConstrainer::EditorSizeConstrainer (juce::Component& editor)
    : EditorSizeConstrainer ([&editor] { return placementOf (editor); })
{
}

EditorSizeConstrainer::EditorSizeConstrainer (PlacementSource source) : placementSource (std::move (source)) {}

juce::Rectangle<int> EditorSizeConstrainer::largestOfShape (double widthOverHeight, int smallestWidth, int largestWidth,
                                                            int roomWidth, int roomHeight)
{
    auto heightFor = [widthOverHeight] (int width) { return juce::roundToInt (width / widthOverHeight); };

    int width = juce::jlimit (smallestWidth, juce::jmax (smallestWidth, largestWidth), roomWidth);

    while (width > smallestWidth && heightFor (width) > roomHeight)
        --width;

    return { width, heightFor (width) };
}

void EditorSizeConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                         const juce::Rectangle<int>& limits, bool isStretchingTop,
                                         bool isStretchingLeft, bool isStretchingBottom, bool isStretchingRight)
{
    const auto placement = placementSource != nullptr ? placementSource() : std::nullopt;

    if (! placement.has_value() || placement->userArea.isEmpty())
    {
        ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                                 isStretchingBottom, isStretchingRight);
        return;
    }

    const auto room = largestOnScreen (*placement, previousBounds, isStretchingTop, isStretchingLeft,
                                       isStretchingBottom, isStretchingRight);
    const int plainMaximumWidth = getMaximumWidth();
    const int plainMaximumHeight = getMaximumHeight();
    const auto shape = getFixedAspectRatio();

    const auto largest = shape > 0.0
                             ? largestOfShape (shape, getMinimumWidth(), plainMaximumWidth, room.getWidth(),
                                               room.getHeight())
                             : juce::Rectangle<int> (juce::jlimit (getMinimumWidth(), plainMaximumWidth, room.getWidth()),
                                                     juce::jlimit (getMinimumHeight(), plainMaximumHeight, room.getHeight()));

    // The base class takes the largest size from its own limits, so they narrow for this one check
    // and no longer: a host reads them between checks as the plain limits.
    setMaximumSize (largest.getWidth(), juce::jmax (getMinimumHeight(), largest.getHeight()));
    ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                             isStretchingBottom, isStretchingRight);
    setMaximumSize (plainMaximumWidth, plainMaximumHeight);
}

juce::Rectangle<int> EditorSizeConstrainer::largestOnScreen (const Placement& placement, juce::Rectangle<int> current,
                                                             bool top, bool left, bool bottom, bool right) const
{
    const float scale = placement.scale > 0.0f ? placement.scale : 1.0f;
    auto inEditorPixels = [scale] (int screenPixels) { return (int) std::floor ((float) screenPixels / scale); };

    const auto& area = placement.userArea;
    int width = inEditorPixels (area.getWidth() - windowFrameAllowance);
    int height = inEditorPixels (area.getHeight() - windowFrameAllowance);

    if (! (top || left || bottom || right))
        return { width, height };

    // A drag moves some edges of the editor and keeps the others where they stand on the screen;
    // a moving edge may go as far as leaves the window's frame beyond it on the area. The edge that
    // stays on an axis the drag does not move is the near one (left, top), as the stand-alone
    // window keeps it. A window already past the area is not pulled back by the drag, only kept
    // from going further.
    const auto& window = placement.window;
    const auto& editor = placement.editor;

    auto reach = [] (bool towardsStart, bool towardsEnd, int areaStart, int areaEnd, int windowStart, int windowEnd,
                     int editorStart, int editorEnd) {
        const int lowest = areaStart + (editorStart - windowStart);
        const int highest = areaEnd - (windowEnd - editorEnd);

        if (towardsStart && towardsEnd)
            return highest - lowest;
        return towardsStart ? editorEnd - lowest : highest - editorStart;
    };

    const int reachAcross = reach (left, right, area.getX(), area.getRight(), window.getX(), window.getRight(),
                                   editor.getX(), editor.getRight());
    const int reachDown = reach (top, bottom, area.getY(), area.getBottom(), window.getY(), window.getBottom(),
                                 editor.getY(), editor.getBottom());

    width = juce::jmin (width, juce::jmax (current.getWidth(), inEditorPixels (reachAcross)));
    height = juce::jmin (height, juce::jmax (current.getHeight(), inEditorPixels (reachDown)));
    return { width, height };
}
