/*
 * Gives the component tests their shared tools: painting a component into an image, either whole
 * or through its own paint alone, saving pictures as PNGs, building left-button mouse and wheel
 * events, and turning pixel comparisons into gtest results. RepaintCounter::attachTo installs a
 * counter as the component's cached image, so repaint requests are recorded instead of drawn.
 * changesLieInside then checks that recorded area against a render taken before and one taken
 * after. channelDistance is the measure behind coloursNear and differenceCentreInColumn.
 */
#include "ComponentTestSupport.h"

namespace ComponentTestSupport
{
    juce::Image render (juce::Component& component)
    {
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g (image);
        // Unlike renderPaint, this goes through paintEntireComponent, so children are drawn and
        // any cached image, such as a RepaintCounter, is involved.
        component.paintEntireComponent (g, false);
        return image;
    }

    juce::Image renderPaint (juce::Component& component)
    {
        // A software image keeps the pixels in memory, where paint writes them and getPixelAt
        // reads them.
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        component.paint (g);
        return image;
    }

    void savePng (const juce::Image& image, const juce::String& fileName)
    {
        const juce::File folder (QM_TEST_OUTPUT_DIR);
        folder.createDirectory();
        const auto file = folder.getChildFile (fileName);
        // JUCE's FileOutputStream writes on after the end of an existing file, so an older picture
        // is deleted first.
        file.deleteFile();

        juce::FileOutputStream stream (file);
        // If the file cannot be opened, nothing is written and the caller is not told.
        if (stream.openedOk())
            juce::PNGImageFormat().writeImageToStream (image, stream);
    }

    juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position)
    {
        const auto now = juce::Time::getCurrentTime();
        // The component is both the event's and the originating component, the press position
        // equals the position, and the click count is 1, so it is never read as a double-click.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation,
                                 juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY,
                                 &component, &component, now, position, now, 1, false);
    }

    void press (juce::Component& component, juce::Point<float> position)
    {
        // The handler is called directly, so no desktop mouse state changes.
        component.mouseDown (mouseEventAt (component, position));
    }

    void release (juce::Component& component, juce::Point<float> position)
    {
        component.mouseUp (mouseEventAt (component, position));
    }

    int channelDistance (juce::Colour a, juce::Colour b)
    {
        return juce::jmax (std::abs ((int) a.getAlpha() - (int) b.getAlpha()),
                           std::abs ((int) a.getRed() - (int) b.getRed()),
                           std::abs ((int) a.getGreen() - (int) b.getGreen()),
                           std::abs ((int) a.getBlue() - (int) b.getBlue()));
    }

    float differenceCentreInColumn (const juce::Image& with, const juce::Image& without, int x)
    {
        double weightSum = 0.0, weightedRows = 0.0;

        for (int y = 0; y < with.getHeight(); ++y)
        {
            // Example: if only rows 10 and 11 differ, each by 100, the result is (100·10.5 +
            // 100·11.5) / 200 = 11.0.
            const auto weight = (double) channelDistance (with.getPixelAt (x, y), without.getPixelAt (x, y));
            weightSum += weight;
            weightedRows += weight * (y + 0.5);
        }

        // -1 marks a column where nothing differs, since no row can have a negative centre.
        return weightSum > 0.0 ? (float) (weightedRows / weightSum) : -1.0f;
    }

    juce::MouseWheelDetails wheel (float deltaX, float deltaY, bool reversed, bool smooth)
    {
        juce::MouseWheelDetails d;
        d.deltaX = deltaX;
        d.deltaY = deltaY;
        d.isReversed = reversed;
        d.isSmooth = smooth;
        d.isInertial = false;
        return d;
    }

    RepaintCounter& RepaintCounter::attachTo (juce::Component& c)
    {
        // The header notes that a cached image sees repaints only while the component is visible.
        c.setVisible (true);
        auto* counter = new RepaintCounter();
        // invalidateAll needs the owner to add its whole local bounds to the area.
        counter->owner = &c;
        c.setCachedComponentImage (counter); // the component owns it from here
        // Clears anything recorded while the counter was being installed, so counting starts at
        // zero.
        counter->reset();
        return *counter;
    }

    ::testing::AssertionResult changesLieInside (const juce::Image& before, const juce::Image& after,
                                                 const juce::RectangleList<int>& area)
    {
        int changed = 0, outside = 0;
        juce::String examples;

        for (int y = 0; y < before.getHeight(); ++y)
            for (int x = 0; x < before.getWidth(); ++x)
                if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                {
                    ++changed;
                    // Every outside pixel is counted, but only the first three are named in the
                    // message.
                    if (! area.containsPoint ({ x, y }) && ++outside <= 3)
                        examples << " (" << x << ", " << y << ")";
                }

        if (changed == 0)
            return ::testing::AssertionFailure() << "nothing changed";

        if (outside > 0)
            return ::testing::AssertionFailure() << outside << " of " << changed << " changed pixels lie outside the repainted area, e.g." << examples;

        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult sameImage (const juce::Image& actual, const juce::Image& expected)
    {
        // The sizes are checked first, so every later getPixelAt stays inside both images.
        if (actual.getBounds() != expected.getBounds())
            return ::testing::AssertionFailure() << "sizes differ";

        int differing = 0;
        juce::String examples;

        for (int y = 0; y < actual.getHeight(); ++y)
            for (int x = 0; x < actual.getWidth(); ++x)
                if (actual.getPixelAt (x, y) != expected.getPixelAt (x, y) && ++differing <= 3)
                    examples << " (" << x << ", " << y << "): " << actual.getPixelAt (x, y).toDisplayString (true)
                             << " instead of " << expected.getPixelAt (x, y).toDisplayString (true);

        if (differing == 0)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << differing << " pixels differ;" << examples;
    }

    int pixelCount (const juce::RectangleList<int>& area)
    {
        int count = 0;
        // The sum counts overlapping parts twice, so it is exact only because RectangleList keeps
        // its rectangles apart.
        for (const auto& r : area)
            count += r.getWidth() * r.getHeight();
        return count;
    }

    ::testing::AssertionResult coloursNear (juce::Colour actual, juce::Colour expected, int tolerance)
    {
        // Example: with tolerance 2, red 10 against 12 and green 10 against 9 give a distance of
        // 2, which passes.
        if (channelDistance (actual, expected) <= tolerance)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "pixel " << actual.toDisplayString (true)
                                             << ", expected " << expected.toDisplayString (true);
    }
}
