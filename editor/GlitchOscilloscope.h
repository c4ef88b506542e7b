#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TorvaneProcessor;

/** Draws the processor's 512-sample output ring as a glowing line, polled every 33 ms on the
    message thread. */
class GlitchOscilloscope : public juce::Component,
                           public juce::Timer
{
public:
    explicit GlitchOscilloscope (TorvaneProcessor& processorToShow);
    ~GlitchOscilloscope() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    TorvaneProcessor& processor;
    juce::Path waveformPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlitchOscilloscope)
};
