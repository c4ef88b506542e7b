#include "GlitchOscilloscope.h"

#include "TorvaneProcessor.h"

GlitchOscilloscope::GlitchOscilloscope (TorvaneProcessor& processorToShow)
    : processor (processorToShow)
{
    startTimer (33);
}

GlitchOscilloscope::~GlitchOscilloscope()
{
    // No tick may reach a view whose members are already going.
    stopTimer();
}

void GlitchOscilloscope::timerCallback()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // The ring is read in index order, not from the write position, so its seam wanders across
    // the display; the line is built beside the shown one and both keep their storage, so a tick
    // allocates nothing once warm.
    nextWaveformPath.clear();

    for (int i = 0; i < TorvaneProcessor::scopeSize; ++i)
    {
        const float sample = processor.scopeBuffer[(size_t) i].load (std::memory_order_relaxed);
        const float x = (float) i / 511.0f * w;
        const float y = h * 0.5f - (h * 0.5f * sample) * 0.88f;

        if (i == 0)
            nextWaveformPath.startNewSubPath (x, y);
        else
            nextWaveformPath.lineTo (x, y);
    }

    // A stopped or silent processor leaves the ring as it is: nothing to paint then.
    if (nextWaveformPath == waveformPath)
        return;

    const auto oldArea = strokeArea (waveformPath);
    waveformPath.swapWithPath (nextWaveformPath);
    repaint (oldArea.getUnion (strokeArea (waveformPath)));
}

juce::Rectangle<int> GlitchOscilloscope::strokeArea (const juce::Path& path)
{
    // Half the widest stroke (6) and a pixel of antialiasing; curved joins and butt ends stay
    // within that. A flat line has bounds of no height, so they are widened before any union.
    if (path.isEmpty())
        return {};

    return path.getBounds().expanded (4.0f).getSmallestIntegerContainer();
}

void GlitchOscilloscope::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0c0820), 0.0f, 0.0f,
                                             juce::Colour (0xff070412), 0.0f, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, cornerSize);

    // drawHorizontalLine/drawVerticalLine draw nothing when the end is not beyond the start,
    // which is what a view too small for its grid wants.
    g.setColour (juce::Colour (0xe61a0f35));
    for (const float fraction : { 0.25f, 0.5f, 0.75f })
        g.drawHorizontalLine ((int) (h * fraction), 2.0f, w - 2.0f);
    for (int i = 1; i <= 3; ++i)
        g.drawVerticalLine ((int) ((float) i * w * 0.25f), 2.0f, h - 2.0f);

    g.setColour (juce::Colour (0xe62a1055));
    g.drawHorizontalLine ((int) (h * 0.5f), 2.0f, w - 2.0f);

    if (! waveformPath.isEmpty())
    {
        const std::pair<juce::uint32, float> strokes[] { { 0x26ff2299, 6.0f },
                                                         { 0x4cff2299, 3.0f },
                                                         { 0xffff55bb, 1.5f } };
        for (const auto& [argb, thickness] : strokes)
        {
            g.setColour (juce::Colour (argb));
            g.strokePath (waveformPath, juce::PathStrokeType (thickness, juce::PathStrokeType::curved,
                                                              juce::PathStrokeType::butt));
        }
    }

    g.setColour (juce::Colour (0x599933ff));
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, cornerSize, 1.2f);

    g.setColour (juce::Colour (0xcc553377));
    g.setFont (juce::Font (8.0f, juce::Font::bold));
    g.drawText ("WAVEFORM", juce::Rectangle<int> (6, 4, 70, 11), juce::Justification::left, true);
}
