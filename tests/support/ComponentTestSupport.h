#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** Helpers for headless component tests: paint into an image, keep the picture, fake the mouse. */
namespace ComponentTestSupport
{
    /** Paints the component (and its children) into an ARGB image of its own size. */
    juce::Image render (juce::Component& component);

    /** Only the component's own paint, bypassing any cached image (such as a RepaintCounter). */
    juce::Image renderPaint (juce::Component& component);

    /** Paints a button's look for the given hover and press flags, whatever its real mouse state. */
    template <typename ButtonType>
    juce::Image renderButton (ButtonType& button, bool highlighted, bool down)
    {
        juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        juce::Graphics g (image);
        button.paintButton (g, highlighted, down);
        return image;
    }

    /** Writes the image as a PNG into the test output folder so a person can look at it. */
    void savePng (const juce::Image& image, const juce::String& fileName);

    /** Mouse press and release as JUCE delivers them (juce::Button hides its handlers). */
    void press (juce::Component& component, juce::Point<float> position);
    void release (juce::Component& component, juce::Point<float> position);

    /** A left-button mouse event at a position in the component's own coordinates. */
    juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position);

    juce::MouseWheelDetails wheel (float deltaX, float deltaY, bool reversed = false, bool smooth = false);

    /** Counts a component's repaint requests and collects the area they cover. Installed as its
        cached image, which sees every repaint of a visible component before anything else does,
        and swallows them. */
    class RepaintCounter : public juce::CachedComponentImage
    {
    public:
        static RepaintCounter& attachTo (juce::Component& c);

        int wholeRepaints = 0;
        int partialRepaints = 0;
        juce::RectangleList<int> area;

        int repaints() const { return wholeRepaints + partialRepaints; }
        void reset() { wholeRepaints = partialRepaints = 0; area.clear(); }

        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { ++wholeRepaints; area.add (owner->getLocalBounds()); return false; }
        bool invalidate (const juce::Rectangle<int>& r) override { ++partialRepaints; area.add (r); return false; }
        void releaseResources() override {}

    private:
        juce::Component* owner = nullptr;
    };

    /** Whether every pixel that differs between two full renders lies inside `area`, i.e. whether
        repainting only that area brings the screen from one picture to the other. (Comparing
        with a clipped paint instead would also see JUCE round antialiased edges differently at a
        clip's right-hand edge.) Fails as well when nothing changed at all. */
    ::testing::AssertionResult changesLieInside (const juce::Image& before, const juce::Image& after,
                                                 const juce::RectangleList<int>& area);

    /** Number of pixels that differ, with the first few named in the message. */
    ::testing::AssertionResult sameImage (const juce::Image& actual, const juce::Image& expected);

    /** Total pixel count of a set of non-overlapping rectangles, as RectangleList keeps them. */
    int pixelCount (const juce::RectangleList<int>& area);

    /** Every channel within the tolerance: pixels are stored premultiplied, so read-back rounds. */
    ::testing::AssertionResult coloursNear (juce::Colour actual, juce::Colour expected, int tolerance = 2);

    /** Largest difference of any of the four channels. */
    int channelDistance (juce::Colour a, juce::Colour b);

    /** Height-weighted centre (in rows, pixel centres at row + 0.5) of what differs between two
        images in one column: where a line drawn into `with` but not `without` lies. */
    float differenceCentreInColumn (const juce::Image& with, const juce::Image& without, int x);
}
