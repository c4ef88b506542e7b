#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A momentary push button drawn by its hover and press state; its toggle state plays no part
    in its look. */
class GlitchActionButton : public juce::Button
{
public:
    GlitchActionButton (const juce::String& buttonText, juce::uint32 accentARGB);
    ~GlitchActionButton() override;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    const juce::Colour accentColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlitchActionButton)
};
