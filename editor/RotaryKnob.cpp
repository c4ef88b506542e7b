#include "RotaryKnob.h"

namespace
{
    constexpr float degreesToRadians = 0.017453292f;
    constexpr float minimumAngle = -135.0f;
    constexpr float maximumAngle = 135.0f;
    constexpr float degreesPerPixel = 2.0f;
    constexpr float degreesPerWheelStep = 2.5f;
    constexpr int numLeds = 15;
    constexpr float degreesBetweenLeds = 19.285715f;

    juce::Point<float> pointAtAngle (float cx, float cy, float distance, float angleDegrees)
    {
        const auto radians = angleDegrees * degreesToRadians;
        return { cx + distance * std::sin (radians), cy - distance * std::cos (radians) };
    }

    void fillCircle (juce::Graphics& g, juce::Point<float> centre, float radius)
    {
        g.fillEllipse (centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f);
    }

    juce::String general (double x)    { return juce::String (x, 0); }
    juce::String fixed (double x, int decimals) { return juce::String (x, decimals); }
}

RotaryKnob::RotaryKnob (const juce::String& captionToUse, float minimumToUse, float maximumToUse, float defaultValue)
    : caption (captionToUse),
      minimum (minimumToUse),
      maximum (maximumToUse),
      value (defaultValue)
{
    jassert (minimum < maximum);
    setSize (80, 100);
}

RotaryKnob::~RotaryKnob() = default;

bool RotaryKnob::storeClamped (float newValue)
{
    const auto clamped = newValue < minimum ? minimum
                       : newValue > maximum ? maximum
                                            : newValue;

    if (clamped == value)
        return false;

    value = clamped;
    repaint();
    return true;
}

void RotaryKnob::setValue (float newValue)
{
    if (storeClamped (newValue) && onValueChange != nullptr)
        onValueChange (value);
}

void RotaryKnob::setValueSilently (float newValue)
{
    storeClamped (newValue);
}

float RotaryKnob::valueToAngle (float v) const noexcept
{
    return (v - minimum) / (maximum - minimum) * 270.0f - 135.0f;
}

float RotaryKnob::angleToValue (float angle) const noexcept
{
    return (maximum - minimum) * ((angle + 135.0f) / 270.0f) + minimum;
}

void RotaryKnob::turnTo (float angle)
{
    setValue (angleToValue (juce::jlimit (minimumAngle, maximumAngle, angle)));
}

float RotaryKnob::legal (float v) const
{
    return snapToLegalValue != nullptr ? snapToLegalValue (v) : v;
}

void RotaryKnob::settle()
{
    setValue (legal (value));
}

juce::String RotaryKnob::getValueText() const
{
    if (textFromValue != nullptr)
        return textFromValue (value);

    // The percentage is formed in single precision before widening, so 0.3 reads "30", not "30.0000011920929".
    const auto percent = [this] { return general ((double) (value * 100.0f)) + "%"; };

    if (caption.contains ("RATE") || caption.contains ("LFO"))
        return fixed (value, 2) + " Hz";

    if (caption.contains ("PITCH"))
        return fixed (value, 1) + " st";

    if (caption.contains ("MASTER"))
        return fixed (value, 1) + " dB";

    if (caption.contains ("CRUSH") || caption.contains ("DEPTH") || caption.contains ("DRY"))
        return percent();

    if (caption.contains ("TIME"))
        return general (value) + " ms";

    if (caption.contains ("MIX") || caption.contains ("FEEDBACK") || caption.contains ("SPRAY"))
        return percent();

    if (caption.equalsIgnoreCase ("PAN"))
    {
        if (std::abs (value) < 0.02f)
            return "C";

        return value < 0.0f ? "L" + general ((double) (-value * 100.0f))
                            : "R" + general ((double) (value * 100.0f));
    }

    return general (value);
}

void RotaryKnob::mouseEnter (const juce::MouseEvent&)
{
    hovering = true;
    repaint();
}

void RotaryKnob::mouseExit (const juce::MouseEvent&)
{
    hovering = false;
    repaint();
}

void RotaryKnob::mouseDown (const juce::MouseEvent& e)
{
    lastMousePosition = e.getPosition();
    held = true;
    valueAtPress = value;

    if (onDragStart != nullptr)
        onDragStart();
}

void RotaryKnob::mouseDrag (const juce::MouseEvent& e)
{
    // Incremental from the previous event, so movement beyond either end is forgotten
    // and the first movement back turns the knob at once.
    turnTo (valueToAngle (value) + (float) (lastMousePosition.y - e.y) * degreesPerPixel);
    lastMousePosition = e.getPosition();
}

void RotaryKnob::mouseUp (const juce::MouseEvent&)
{
    held = false;

    // Settled before the gesture ends, so the host sees the change inside it. A press that moved
    // nothing changes nothing, even on a value between two steps.
    if (value != valueAtPress)
        settle();

    if (onDragEnd != nullptr)
        onDragEnd();
}

void RotaryKnob::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // One event is one notch whatever its size; a horizontal-only scroll turns the knob down.
    const auto notch = wheel.deltaY > 0.0f ? degreesPerWheelStep : -degreesPerWheelStep;

    // A notch lands on a legal value other than the current one: where a notch is shorter than a
    // step (RATE near 0.1 Hz, where a step of 0.01 Hz spans more than 5 degrees) it turns on.
    const auto from = legal (value);
    auto angle = valueToAngle (value);

    for (;;)
    {
        angle = juce::jlimit (minimumAngle, maximumAngle, angle + notch);
        const auto target = legal (angleToValue (angle));

        if (target != from || angle == minimumAngle || angle == maximumAngle)
        {
            // A notch is a touch of its own for the host; under a held knob it is part of the
            // hand's gesture, already open.
            const bool ownGesture = ! held && target != value;

            if (ownGesture && onDragStart != nullptr)
                onDragStart();

            setValue (target);

            if (ownGesture && onDragEnd != nullptr)
                onDragEnd();

            return;
        }
    }
}

void RotaryKnob::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto cx = w * 0.5f;
    const auto cy = h * 0.45f;
    const auto r = juce::jmin (w, h) * 0.32f;
    const auto norm = (value - minimum) / (maximum - minimum);
    const auto angle = valueToAngle (value);
    const juce::Rectangle<float> body (cx - r, cy - r, 2.0f * r, 2.0f * r);

    // LED ring
    const auto valueLed = (int) (juce::jlimit (0.0f, 1.0f, norm) * 14.0f + 0.5f);

    for (int i = 0; i < numLeds; ++i)
    {
        const auto centre = pointAtAngle (cx, cy, r + 11.0f, minimumAngle + (float) i * degreesBetweenLeds);

        if (i < valueLed)
        {
            g.setColour (juce::Colour (hovering ? 0xd99933ffu : 0xa69933ffu));
            fillCircle (g, centre, 1.65f);
        }
        else if (i == valueLed)
        {
            g.setColour (juce::Colour (0x40ff2299u));
            fillCircle (g, centre, 5.5f);
            g.setColour (juce::Colour (0xffff2299u));
            fillCircle (g, centre, 2.2f);
        }
        else
        {
            g.setColour (juce::Colour (0xe61e1040u));
            fillCircle (g, centre, 1.43f);
        }
    }

    // Drop shadow
    g.setColour (juce::Colour (0x8c000000u));
    g.fillEllipse (cx - r + 2.0f, cy - r + 2.5f, 2.0f * r, 2.0f * r);

    // Body
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2e1260u), cx - 0.35f * r, cy - 0.4f * r,
                                             juce::Colour (0xff06020fu), cx + 0.6f * r, cy + 0.7f * r, true));
    g.fillEllipse (body);

    // Lower shade
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x00000000u), cx, cy - 0.2f * r,
                                             juce::Colour (0x80000000u), cx, cy + r, false));
    g.fillEllipse (body);

    // Highlight
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x2effffffu), cx - 0.28f * r, cy - 0.5f * r,
                                             juce::Colour (0x00ffffffu), cx + 0.05f * r, cy - 0.05f * r, true));
    g.fillEllipse (cx - 0.72f * r, cy - 0.88f * r, 0.95f * r, 0.72f * r);

    // Outline
    g.setColour (juce::Colour (0x389933ffu));
    g.drawEllipse (body, 1.5f);

    // Rim light, up the left side
    {
        juce::Path rim;
        rim.addCentredArc (cx, cy, r, r, 0.0f, 3.4906585f, 5.934119f, true);
        g.setColour (juce::Colour (0x40ddaaffu));
        g.strokePath (rim, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    // Hover ring
    if (hovering)
    {
        g.setColour (juce::Colour (0x389933ffu));
        g.drawEllipse (cx - r - 3.5f, cy - r - 3.5f, 2.0f * r + 7.0f, 2.0f * r + 7.0f, 2.5f);
    }

    // Value arc, from the minimum's direction to the pointer
    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, r - 4.0f, r - 4.0f, 0.0f,
                           minimumAngle * degreesToRadians, angle * degreesToRadians, true);
        g.setColour (juce::Colour (0x8c9933ffu));
        g.strokePath (arc, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    // Pointer
    const auto tip = pointAtAngle (cx, cy, r - 10.0f, angle);
    g.setColour (juce::Colour (0xffff2299u));
    g.drawLine (cx, cy, tip.x, tip.y, 2.0f);

    // Hub and hub dot
    g.setColour (juce::Colour (0xff9933ffu));
    g.fillEllipse (cx - 3.0f, cy - 3.0f, 6.0f, 6.0f);
    g.setColour (juce::Colour (0x8cff2299u));
    g.fillEllipse (cx - 1.5f, cy - 1.5f, 3.0f, 3.0f);

    // Value text over the body
    g.setColour (juce::Colour (0xffddaaffu));
    g.setFont (juce::Font (9.0f, juce::Font::bold));
    g.drawFittedText (getValueText(), 0, (int) (cy - 10.0f), getWidth(), 16, juce::Justification::centred, 1);

    // Caption: the bold value font at height 8
    g.setColour (juce::Colour (0xe69966ccu));
    g.setFont (8.0f);
    g.drawFittedText (caption, 0, 4, getWidth(), 12, juce::Justification::centred, 1);
}
