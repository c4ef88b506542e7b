#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class TorvaneProcessor;

/** Draws 256 points of the processor's output spectrum on a logarithmic 20 Hz to 20 kHz axis as
    a filled area under a glowing line; polls for new levels every 50 ms on the message thread and
    repaints only when they differ from the shown ones, only where the line was or is. */
class SpectrumAnalyzer : public juce::Component,
                         public juce::Timer
{
public:
    explicit SpectrumAnalyzer (TorvaneProcessor& processorToShow);
    ~SpectrumAnalyzer() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** Corner size of the rounded rectangle that the opaque background fills: outside the
        corners, the view covers its bounds (all but a shade of the right-hand column). */
    static constexpr float cornerSize = 16.0f;

    static constexpr int numPoints = 256;

private:
    TorvaneProcessor& processor;
    juce::Path spectrumPath;
    std::vector<float> points;

    /** Samples the newest levels into points; true when any of them changed. */
    bool takeLevels();
    void updatePath();
    juce::Rectangle<int> lineArea (const juce::Path& path) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalyzer)
};
