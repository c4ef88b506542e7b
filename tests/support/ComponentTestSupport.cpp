#include "ComponentTestSupport.h"

namespace ComponentTestSupport
{
    juce::Image render (juce::Component& component)
    {
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g (image);
        component.paintEntireComponent (g, false);
        return image;
    }

    void savePng (const juce::Image& image, const juce::String& fileName)
    {
        const juce::File folder (QM_TEST_OUTPUT_DIR);
        folder.createDirectory();
        const auto file = folder.getChildFile (fileName);
        file.deleteFile();

        juce::FileOutputStream stream (file);
        if (stream.openedOk())
            juce::PNGImageFormat().writeImageToStream (image, stream);
    }

    juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position)
    {
        const auto now = juce::Time::getCurrentTime();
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
            const auto weight = (double) channelDistance (with.getPixelAt (x, y), without.getPixelAt (x, y));
            weightSum += weight;
            weightedRows += weight * (y + 0.5);
        }

        return weightSum > 0.0 ? (float) (weightedRows / weightSum) : -1.0f;
    }
}
