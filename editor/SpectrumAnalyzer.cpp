#include "SpectrumAnalyzer.h"

#include "TorvaneProcessor.h"

#include <cmath>

SpectrumAnalyzer::SpectrumAnalyzer (TorvaneProcessor& processorToShow)
    : processor (processorToShow)
{
    startTimer (50);
    points.assign ((size_t) numPoints, 0.0f);
}

SpectrumAnalyzer::~SpectrumAnalyzer()
{
    // No tick may reach a view whose members are already going.
    stopTimer();
}

void SpectrumAnalyzer::timerCallback()
{
    // Clearing the flag before copying means a copy may mix two analyses, but the view never
    // waits for the audio thread and never misses the newest set.
    if (! processor.spectrumReady.exchange (false))
        return;

    // Levels equal to the shown ones would paint the same picture. The first set is drawn even
    // when it equals the zeros the view starts with, since until then no line is drawn at all.
    if (! takeLevels() && ! spectrumPath.isEmpty())
        return;

    const auto oldArea = lineArea (spectrumPath);
    updatePath();
    repaint (oldArea.getUnion (lineArea (spectrumPath)));
}

bool SpectrumAnalyzer::takeLevels()
{
    const auto lastPoint = (float) (numPoints - 1);
    bool changed = false;

    // Point i stands for 20 * 1000^(i / 255) Hz; the axis takes 22050 Hz as the top of the 512
    // bins whatever the sample rate, so it is only exact at 44.1 kHz.
    for (int i = 0; i < numPoints; ++i)
    {
        const float frequencyScaledBin = std::pow (1000.0f, (float) i / lastPoint) * 20.0f / 22050.0f * 512.0f;
        const int bin = juce::jlimit (0, TorvaneProcessor::spectrumSize - 1, (int) frequencyScaledBin);
        const float level = processor.spectrumLevels[(size_t) bin].load (std::memory_order_relaxed);
        changed = changed || level != points[(size_t) i];
        points[(size_t) i] = level;
    }

    return changed;
}

void SpectrumAnalyzer::updatePath()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto lastPoint = (float) (numPoints - 1);

    spectrumPath.clear();

    for (int i = 0; i < numPoints; ++i)
    {
        const float x = (float) i / lastPoint * w;
        const float y = h - (h * points[(size_t) i]) * 0.88f;

        if (i == 0)
            spectrumPath.startNewSubPath (x, y);
        else
            spectrumPath.lineTo (x, y);
    }
}

juce::Rectangle<int> SpectrumAnalyzer::lineArea (const juce::Path& path) const
{
    // The line's glow (half of 5) and a pixel of antialiasing above it, and the filled area
    // below it down to the bottom edge.
    if (path.isEmpty())
        return {};

    const auto bounds = path.getBounds().expanded (3.5f);
    return bounds.withBottom (juce::jmax (bounds.getBottom(), (float) getHeight())).getSmallestIntegerContainer();
}

void SpectrumAnalyzer::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0a0620), 0.0f, 0.0f,
                                             juce::Colour (0xff060310), 0.0f, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, cornerSize);

    // Lines whose end is not beyond their start draw nothing (JUCE skips them).
    g.setColour (juce::Colour (0xe61e1040));
    for (int i = 1; i <= 8; ++i)
        g.drawHorizontalLine ((int) ((float) i * h / 9.0f), 2.0f, w - 2.0f);
    for (int i = 1; i <= 6; ++i)
        g.drawVerticalLine ((int) ((float) i * w / 7.0f), 2.0f, h - 2.0f);

    if (! spectrumPath.isEmpty())
    {
        juce::Path area (spectrumPath);
        area.lineTo (w, h);
        area.lineTo (0.0f, h);
        area.closeSubPath();
        g.setColour (juce::Colour (0x1f9933ff));
        g.fillPath (area);
    }

    const juce::PathStrokeType glow (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
    const juce::PathStrokeType line (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
    g.setColour (juce::Colour (0x409933ff));
    g.strokePath (spectrumPath, glow);
    g.setColour (juce::Colour (0xffcc55ff));
    g.strokePath (spectrumPath, line);

    g.setColour (juce::Colour (0x599933ff));
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, cornerSize, 1.2f);
}
