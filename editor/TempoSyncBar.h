#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

/** Five cells, one per tempo division ("1/2" to "/32"). A press selects a cell, a press on the
    selected cell clears the selection (-1, free rate); every accepted press reports the new
    selection through onChange. */
class TempoSyncBar : public juce::Component
{
public:
    TempoSyncBar() = default;
    ~TempoSyncBar() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    std::function<void (int)> onChange;

    static constexpr int numCells = 5;
    static constexpr std::array<const char*, numCells> cellTexts { "1/2", "1/4", "1/8", "/16", "/32" };

private:
    int selectedIndex = -1;

    /** Width of one cell: the five cells and the four 1-unit gaps fill the bar exactly. */
    float cellWidth() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoSyncBar)
};
