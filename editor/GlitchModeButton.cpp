#include "GlitchModeButton.h"

GlitchModeButton::GlitchModeButton (const juce::String& buttonText, juce::uint32 accentARGB)
    : juce::Button (buttonText),
      accentColour (accentARGB)
{
}

GlitchModeButton::~GlitchModeButton() = default;

void GlitchModeButton::paintButton (juce::Graphics& g, bool highlighted, bool /*down*/)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const bool on = getToggleState();

    auto background = on ? juce::Colour (0xff180a30) : juce::Colour (0xff0d0820);
    auto border = on ? accentColour : juce::Colour (0xff2a1055);
    auto textColour = on ? accentColour : juce::Colour (0xff553377);

    // A pressed button looks like a hovered one; the press itself is shown by the toggle flipping.
    if (highlighted)
    {
        background = background.brighter (0.25f);
        border = border.brighter (0.2f);
        textColour = textColour.brighter (0.3f);
    }

    g.setColour (background);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 5.0f);

    // The glow keeps the accent as stored, so hovering brightens the frame but not the glow.
    if (on)
    {
        g.setColour (accentColour.withAlpha ((juce::uint8) 0x12));
        g.fillRoundedRectangle (2.0f, 2.0f, w - 4.0f, h - 4.0f, 4.0f);
    }

    g.setColour (border);
    g.drawRoundedRectangle (0.75f, 0.75f, w - 1.5f, h - 1.5f, 5.0f, 1.5f);

    g.setColour (textColour);
    g.setFont (juce::Font (9.5f, juce::Font::bold));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}
