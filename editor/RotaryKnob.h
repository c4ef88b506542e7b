#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's one knob: a value of a range shown as a dial turning through 270 degrees,
    changed by vertical drags (2 degrees per pixel) and wheel steps (2.5 degrees each).

    An owner whose value lives in steps (a host parameter's) says so through snapToLegalValue:
    the knob then follows the hand exactly while the mouse is down, settles on the step once it
    is let go, and turns a wheel notch at least as far as the next step.

    Angles are knob angles in degrees: 0 straight up, positive clockwise, -135 at the minimum
    and +135 at the maximum. The knob knows nothing of the processor; its owner attaches
    behaviour through the callback members, which run synchronously on the message thread.
*/
class RotaryKnob : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    RotaryKnob (const juce::String& caption, float minimum, float maximum, float defaultValue);
    ~RotaryKnob() override;

    /** Clamps, stores, repaints and reports through onValueChange; an unchanged value does nothing. */
    void setValue (float newValue);

    /** Like setValue, but never calls onValueChange, so nothing reaches the host. */
    void setValueSilently (float newValue);

    float getValue() const noexcept { return value; }

    /** True from a press on the knob until its release. */
    bool isHeld() const noexcept { return held; }

    /** setValue to the legal value nearest the current one. */
    void settle();

    float valueToAngle (float v) const noexcept;
    float angleToValue (float angle) const noexcept;

    /** The text drawn over the body for the current value. */
    juce::String getValueText() const;

    std::function<void (float)> onValueChange;
    std::function<juce::String (float)> textFromValue;
    /** Bracket every change the hand makes: from a press to its release (the settle on release
        inside), and around each wheel notch that changes the value while the knob is not held. */
    std::function<void()> onDragStart;
    std::function<void()> onDragEnd;

    /** When set, the legal value nearest a value of the knob's range; it must not decrease as
        the value grows. Unset, every value of the range is legal. */
    std::function<float (float)> snapToLegalValue;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    void paint (juce::Graphics&) override;

private:
    bool storeClamped (float newValue);
    void turnTo (float angle);
    float legal (float v) const;

    juce::String caption;
    float minimum;
    float maximum;
    float value;
    juce::Point<int> lastMousePosition;
    bool hovering = false;
    bool held = false;
    float valueAtPress = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RotaryKnob)
};
