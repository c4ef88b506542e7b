#pragma once

#include <gtest/gtest.h>
#include <vector>
#include <juce_gui_basics/juce_gui_basics.h>

// Helpers for driving and looking at editor components without a window.
namespace ComponentTestSupport
{
    /** A mouse event at an integer position in the component's own coordinates. */
    inline juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<int> position)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), juce::ModifierKeys(),
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &c, &c, now, position.toFloat(), now, 1, false };
    }

    inline juce::MouseWheelDetails wheel (float deltaX, float deltaY, bool reversed = false, bool smooth = false)
    {
        juce::MouseWheelDetails d;
        d.deltaX = deltaX;
        d.deltaY = deltaY;
        d.isReversed = reversed;
        d.isSmooth = smooth;
        d.isInertial = false;
        return d;
    }

    /** Counts a component's repaint requests. Installed as its cached image, which sees every
        repaint of a visible component before anything else does, and swallows them. */
    class RepaintCounter : public juce::CachedComponentImage
    {
    public:
        static RepaintCounter& attachTo (juce::Component& c)
        {
            c.setVisible (true);
            auto* counter = new RepaintCounter();
            c.setCachedComponentImage (counter); // the component owns it from here
            counter->wholeRepaints = counter->partialRepaints = 0;
            return *counter;
        }

        int wholeRepaints = 0;
        int partialRepaints = 0;

        void paint (juce::Graphics&) override {}
        bool invalidateAll() override              { ++wholeRepaints; return false; }
        bool invalidate (const juce::Rectangle<int>&) override { ++partialRepaints; return false; }
        void releaseResources() override {}
    };

    /** The component's own paint at its current size, on a transparent image. */
    inline juce::Image render (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        c.paint (g);
        return image;
    }

    /** Writes an image where a person can look at it after the test run. */
    inline void writePng (const juce::Image& image, const juce::String& fileName)
    {
        const auto dir = juce::File (QM_TEST_OUTPUT_DIR);
        dir.createDirectory();
        auto file = dir.getChildFile (fileName);
        file.deleteFile();

        if (auto stream = file.createOutputStream())
            juce::PNGImageFormat().writeImageToStream (image, *stream);
    }

    /** Paints components side by side on a dark panel and writes the picture twice: at design size
        as "<name>.png", and enlarged the way the editor's window scaling enlarges it as "<name>-x<scale>.png". */
    inline void writeSheet (const std::vector<juce::Component*>& components, const juce::String& name, int enlargedScale)
    {
        constexpr int gap = 10;
        int width = gap, height = 0;

        for (auto* c : components)
        {
            width += c->getWidth() + gap;
            height = juce::jmax (height, c->getHeight());
        }

        for (const int scale : { 1, enlargedScale })
        {
            juce::Image sheet (juce::Image::ARGB, width * scale, (height + 2 * gap) * scale, true, juce::SoftwareImageType());
            juce::Graphics g (sheet);
            g.fillAll (juce::Colour (0xff0a0616u));
            g.addTransform (juce::AffineTransform::scale ((float) scale));

            int x = gap;

            for (auto* c : components)
            {
                juce::Graphics::ScopedSaveState state (g);
                g.setOrigin (x, gap);
                g.reduceClipRegion (c->getLocalBounds());
                c->paint (g);
                x += c->getWidth() + gap;
            }

            writePng (sheet, scale == 1 ? name + ".png" : name + "-x" + juce::String (scale) + ".png");
        }
    }

    /** Every channel within the tolerance: pixels are stored premultiplied, so read-back rounds. */
    inline ::testing::AssertionResult coloursNear (juce::Colour actual, juce::Colour expected, int tolerance = 2)
    {
        const auto close = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };

        if (close (actual.getAlpha(), expected.getAlpha()) && close (actual.getRed(), expected.getRed())
            && close (actual.getGreen(), expected.getGreen()) && close (actual.getBlue(), expected.getBlue()))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "pixel " << actual.toDisplayString (true)
                                             << ", expected " << expected.toDisplayString (true);
    }
}
