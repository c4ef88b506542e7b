#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A latching push button: lit in its accent colour while its toggle state is on, dark while off.
    Only the look is its own; clicking, toggling and callbacks are juce::Button's. */
class GlitchModeButton : public juce::Button
{
public:
    GlitchModeButton (const juce::String& buttonText, juce::uint32 accentARGB);
    ~GlitchModeButton() override;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    const juce::Colour accentColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlitchModeButton)
};
