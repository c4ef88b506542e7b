#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

/** Sets two normalised values with one gesture: x grows to the right, y grows upwards.
    Every press and drag moves the puck to the pointer (clamped to the pad) and reports both
    values through onChange; the press is reported through onDragStart before its first onChange,
    and the release through onDragEnd. setValues moves the puck without reporting anything. Only a
    puck that moved repaints, and only the strips and glow it leaves and enters.
*/
class GlitchXYPad : public juce::Component
{
public:
    GlitchXYPad();
    ~GlitchXYPad() override;

    /** Clamps both values to [0, 1], repaints if the puck moved; never calls onChange. */
    void setValues (float x, float y);

    float getXValue() const noexcept { return xValue; }
    float getYValue() const noexcept { return yValue; }

    /** True from a press on the pad until its release. */
    bool isHeld() const noexcept { return held; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    void paint (juce::Graphics&) override;

    /** Corner size of the rounded rectangle that the opaque background fills: outside the
        corners, the view covers its bounds (all but a shade of the right-hand column). */
    static constexpr float cornerSize = 8.0f;

private:
    void updateFromMouse (juce::Point<int> position);
    void moveTo (float x, float y);
    void repaintPuckArea();

    float xValue = 0.09f;
    float yValue = 0.0f;
    bool held = false;

public:
    std::function<void (float x, float y)> onChange;
    std::function<void()> onDragStart;
    std::function<void()> onDragEnd;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlitchXYPad)
};
