/*
 * Draws a momentary button whose look follows only hover and press: a rounded dark fill that
 * lightens on hover and more on press, and an accent frame and label that turn from
 * half-transparent to solid while the mouse is over or pressing it.
 */
#include "GlitchActionButton.h"

GlitchActionButton::GlitchActionButton (const juce::String& buttonText, juce::uint32 accentARGB)
    : juce::Button (buttonText),
      accentColour (accentARGB)
{
}

GlitchActionButton::~GlitchActionButton() = default;

void GlitchActionButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const bool active = down || highlighted;

    // A press picks its own fill over the hover one, since both flags can be set at once.
    const auto background = down ? juce::Colour (0xff200838)
                                 : (highlighted ? juce::Colour (0xff150530) : juce::Colour (0xff0d0820));
    g.setColour (background);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 5.0f);

    // Idle, the frame and text stay half-transparent; they come up solid as soon as the mouse is on it.
    g.setColour (active ? accentColour : accentColour.withAlpha ((juce::uint8) 0x8c));
    // The frame is inset by half its 1.5-pixel stroke, so the whole line stays inside the bounds.
    g.drawRoundedRectangle (0.75f, 0.75f, w - 1.5f, h - 1.5f, 5.0f, 1.5f);

    g.setColour (active ? accentColour : accentColour.withAlpha ((juce::uint8) 0xb2));
    g.setFont (juce::Font (9.5f, juce::Font::bold));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}
