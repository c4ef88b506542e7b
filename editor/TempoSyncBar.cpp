/*
 * Lays five equal cells and four 1-unit gaps across the bar, toggles the selection on a press and
 * reports it through onChange. Painting reads only selectedIndex, so the repaint after each press
 * is what makes a change visible.
 */
#include "TempoSyncBar.h"

TempoSyncBar::~TempoSyncBar() = default;

float TempoSyncBar::cellWidth() const noexcept
{
    // Example: an 80-wide bar gives (80 - 4) / 5 = 15.2 per cell, so cells start 16.2 apart and
    // the last one ends exactly at 80.
    return ((float) getWidth() - 4.0f) / (float) numCells;
}

void TempoSyncBar::mouseDown (const juce::MouseEvent& event)
{
    // Each cell owns the 1-unit gap on its right, so a press in a gap selects the cell before it.
    const int index = (int) ((float) event.x / (cellWidth() + 1.0f));

    if (index < 0 || index >= numCells)
        return;

    // A press on the selected cell gives -1, so onChange receives either -1 or a cell index from 0
    // to 4.
    selectedIndex = (index == selectedIndex) ? -1 : index;
    repaint();

    if (onChange)
        onChange (selectedIndex);
}

void TempoSyncBar::paint (juce::Graphics& g)
{
    const float c = cellWidth();
    const auto height = (float) getHeight();

    for (int i = 0; i < numCells; ++i)
    {
        const float x = (float) i * (c + 1.0f);
        const bool selected = (i == selectedIndex);

        g.setColour (selected ? juce::Colour (0xff180a30) : juce::Colour (0xff0d0820));
        g.fillRoundedRectangle (x, 0.0f, c, height, 3.0f);

        if (selected)
        {
            g.setColour (juce::Colour (0x1f9933ff));
            g.fillRoundedRectangle (x + 1.0f, 1.0f, c - 2.0f, height - 2.0f, 2.0f);
        }

        g.setColour (selected ? juce::Colour (0xff9933ff) : juce::Colour (0xff2a1055));
        g.drawRoundedRectangle (x + 0.5f, 0.5f, c - 1.0f, height - 1.0f, 3.0f, 1.0f);

        g.setColour (selected ? juce::Colour (0xffcc88ff) : juce::Colour (0xff553377));
        g.setFont (juce::Font (7.0f, juce::Font::bold));
        g.drawText (cellTexts[(size_t) i], juce::Rectangle<int> ((int) x, 0, (int) c, (int) height),
                    juce::Justification::centred, true);
    }
}
