#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TorvaneProcessor;

/** Draws the processor's 512-sample output ring as a glowing line, polled every 33 ms on the
    message thread; a tick repaints only when the line changed, and only where it was or is. */
class GlitchOscilloscope : public juce::Component,
                           public juce::Timer
{
public:
    explicit GlitchOscilloscope (TorvaneProcessor& processorToShow);
    ~GlitchOscilloscope() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** Corner size of the rounded rectangle that the opaque background fills: outside the
        corners, the view covers its bounds (all but a shade of the right-hand column). */
    static constexpr float cornerSize = 8.0f;

private:
    static juce::Rectangle<int> strokeArea (const juce::Path& path);

    TorvaneProcessor& processor;
    juce::Path waveformPath;
    juce::Path nextWaveformPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlitchOscilloscope)
};
