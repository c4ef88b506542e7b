#include "GlitchXYPad.h"

GlitchXYPad::GlitchXYPad()
{
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
}

GlitchXYPad::~GlitchXYPad() = default;

void GlitchXYPad::setValues (float x, float y)
{
    moveTo (juce::jlimit (0.0f, 1.0f, x), juce::jlimit (0.0f, 1.0f, y));
}

void GlitchXYPad::moveTo (float x, float y)
{
    // The editor's timer sets the pad on every tick; only a puck that moved may cost a paint.
    if (x == xValue && y == yValue)
        return;

    repaintPuckArea();
    xValue = x;
    yValue = y;
    repaintPuckArea();
}

void GlitchXYPad::repaintPuckArea()
{
    // Everything paint() places by the puck: the crosshair and amount column (at most 1.5 either
    // side of its lines) and the outer glow (radius 34), each with a pixel more for antialiasing.
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto px = w * xValue;
    const auto py = (1.0f - yValue) * h;
    constexpr float lineReach = 3.0f, glowReach = 35.0f;

    for (const auto& area : { juce::Rectangle<float> (px - lineReach, 0.0f, 2.0f * lineReach, h),
                              juce::Rectangle<float> (0.0f, py - lineReach, w, 2.0f * lineReach),
                              juce::Rectangle<float> (px - glowReach, py - glowReach, 2.0f * glowReach, 2.0f * glowReach) })
        repaint (area.getSmallestIntegerContainer());
}

void GlitchXYPad::mouseDown (const juce::MouseEvent& e)
{
    held = true;

    // Before the first report, so the host hears the change inside the gesture.
    if (onDragStart != nullptr)
        onDragStart();

    updateFromMouse (e.getPosition());
}

void GlitchXYPad::mouseDrag (const juce::MouseEvent& e)
{
    updateFromMouse (e.getPosition());
}

void GlitchXYPad::mouseUp (const juce::MouseEvent&)
{
    held = false;

    if (onDragEnd != nullptr)
        onDragEnd();
}

void GlitchXYPad::updateFromMouse (juce::Point<int> position)
{
    // A drag that leaves the pad keeps reporting the clamped edge, so the gesture never stalls.
    moveTo (juce::jlimit (0.0f, 1.0f, (float) position.x / (float) getWidth()),
            juce::jlimit (0.0f, 1.0f, 1.0f - (float) position.y / (float) getHeight()));

    if (onChange != nullptr)
        onChange (xValue, yValue);
}

void GlitchXYPad::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto px = w * xValue;
    const auto py = (1.0f - yValue) * h;

    // Background
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0c0820u), 0.0f, 0.0f,
                                             juce::Colour (0xff070412u), 0.0f, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, cornerSize);

    // Grid in sixths (the line calls skip themselves when the pad is too small)
    g.setColour (juce::Colour (0xe61a0f35u));

    for (int i = 1; i <= 5; ++i)
    {
        g.drawVerticalLine ((int) ((float) i * w / 6.0f), 2.0f, h - 2.0f);
        g.drawHorizontalLine ((int) ((float) i * h / 6.0f), 2.0f, w - 2.0f);
    }

    // Diagonals
    g.setColour (juce::Colour (0x662a1050u));
    g.drawLine (0.0f, h, w, 0.0f, 1.0f);
    g.drawLine (0.0f, h / 2.0f, w / 2.0f, 0.0f, 1.0f);
    g.drawLine (w / 2.0f, h, w, h / 2.0f, 1.0f);

    // Crosshair through the puck
    g.setColour (juce::Colour (0x389933ffu));
    g.drawLine (px, 2.0f, px, h - 2.0f, 1.0f);
    g.drawLine (2.0f, py, w - 2.0f, py, 1.0f);

    // Amount column from the puck down
    if (yValue > 0.02f)
    {
        g.setColour (juce::Colour (0x1a9933ffu));
        g.fillRect (px - 1.5f, py, 3.0f, h - py);
    }

    // Glow, outermost first
    for (int k = 4; k >= 1; --k)
    {
        const auto radius = 7.0f * (float) k + 6.0f;
        g.setColour (juce::Colour (0xff9933ffu).withAlpha ((float) k * 0.03f));
        g.fillEllipse (px - radius, py - radius, radius * 2.0f, radius * 2.0f);
    }

    // Puck ring, puck and core
    g.setColour (juce::Colour (0x669933ffu));
    g.drawEllipse (px - 11.0f, py - 11.0f, 22.0f, 22.0f, 1.2f);
    g.setColour (juce::Colour (0xffff2299u));
    g.fillEllipse (px - 5.0f, py - 5.0f, 10.0f, 10.0f);
    g.setColour (juce::Colour (0xffffbbddu));
    g.fillEllipse (px - 2.5f, py - 2.5f, 5.0f, 5.0f);

    // Border
    g.setColour (juce::Colour (0x739933ffu));
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, cornerSize, 1.2f);

    // Labels
    g.setColour (juce::Colour (0xe6664488u));
    g.setFont (juce::Font (8.5f, juce::Font::bold));
    g.drawText (juce::String (juce::CharPointer_UTF8 ("RATE \xe2\x86\x92")),
                juce::Rectangle<float> (4.0f, h - 14.0f, 56.0f, 12.0f), juce::Justification::left, true);
    g.drawText (juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x91 AMOUNT")),
                juce::Rectangle<float> (4.0f, 4.0f, 60.0f, 12.0f), juce::Justification::left, true);
}
