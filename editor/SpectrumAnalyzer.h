#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class TorvaneProcessor;

/** Draws 256 points of the processor's output spectrum on a logarithmic 20 Hz to 20 kHz axis as
    a filled area under a glowing line; polls for new levels every 50 ms on the message thread. */
class SpectrumAnalyzer : public juce::Component,
                         public juce::Timer
{
public:
    explicit SpectrumAnalyzer (TorvaneProcessor& processorToShow);
    ~SpectrumAnalyzer() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    static constexpr int numPoints = 256;

private:
    TorvaneProcessor& processor;
    juce::Path spectrumPath;
    std::vector<float> points;

    void updatePath();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalyzer)
};
