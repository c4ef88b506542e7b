// Paints sample settings of components side by side and writes the sheets as PNGs into the test
// output folder, for people to look at: at design size and enlarged the way the editor's window
// scaling enlarges them. It checks nothing; the component tests do that from pixels they probe.
// scripts/screenshot.sh runs it.
#include "ComponentTestSupport.h"
#include "GlitchXYPad.h"
#include "RotaryKnob.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <memory>
#include <vector>

namespace CTS = ComponentTestSupport;

namespace
{
/** Paints the components on a dark panel, left to right, and writes "<name>.png" and
    "<name>-x<scale>.png". */
void writeSheet (const std::vector<juce::Component*>& components, const juce::String& name, int enlargedScale)
{
    constexpr int gap = 10;
    int width = gap, height = 0;

    for (auto* c : components)
    {
        width += c->getWidth() + gap;
        height = juce::jmax (height, c->getHeight());
    }

    for (const int scale : { 1, enlargedScale })
    {
        juce::Image sheet (juce::Image::ARGB, width * scale, (height + 2 * gap) * scale, true, juce::SoftwareImageType());
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (0xff0a0616u));
        g.addTransform (juce::AffineTransform::scale ((float) scale));

        int x = gap;

        for (auto* c : components)
        {
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (x, gap);
            g.reduceClipRegion (c->getLocalBounds());
            c->paint (g);
            x += c->getWidth() + gap;
        }

        const auto fileName = scale == 1 ? name + ".png" : name + "-x" + juce::String (scale) + ".png";
        CTS::savePng (sheet, fileName);
        std::cout << fileName << "\n";
    }
}

void writeKnobSheet()
{
    struct Sample { const char* caption; float minimum, maximum, value; int height; bool hover; };
    const Sample samples[] = {
        { "AMOUNT",    0.0f,   1.0f,  0.5f,    100, true },
        { "BIT CRUSH", 0.0f,   1.0f,  0.0f,    100, false },
        { "PITCH",   -24.0f,  24.0f, -0.04f,   100, false },
        { "TIME",     10.0f, 500.0f,  120.0f,  100, false },
        { "PAN",      -1.0f,   1.0f, -0.5f,    100, false },
        { "LFO FREQ",  0.1f,  20.0f,  20.0f,   100, false },
        { "DRY/WET",   0.0f,   1.0f,  0.75f,    80, false },
        { "MASTER",  -60.0f,  12.0f,  0.0f,     80, false },
    };

    std::vector<std::unique_ptr<RotaryKnob>> knobs;
    std::vector<juce::Component*> sheet;

    for (const auto& s : samples)
    {
        auto& knob = *knobs.emplace_back (std::make_unique<RotaryKnob> (s.caption, s.minimum, s.maximum, s.value));
        knob.setSize (80, s.height);

        if (s.hover)
            knob.mouseEnter (CTS::mouseEventAt (knob, juce::Point<int> { 40, 40 }.toFloat()));

        sheet.push_back (&knob);
    }

    writeSheet (sheet, "RotaryKnob", 3);
}

void writePadSheet()
{
    struct Sample { float x, y; };
    const Sample samples[] = { { 0.09f, 0.0f }, { 0.62f, 0.7f } };

    GlitchXYPad pads[std::size (samples)];
    std::vector<juce::Component*> sheet;

    for (size_t i = 0; i < std::size (samples); ++i)
    {
        pads[i].setSize (330, 276);
        pads[i].setValues (samples[i].x, samples[i].y);
        sheet.push_back (&pads[i]);
    }

    writeSheet (sheet, "GlitchXYPad", 2);
}
} // namespace

int main()
{
    // Components and fonts need JUCE's message manager even without a display.
    juce::ScopedJuceInitialiser_GUI juce;
    std::cout << "sheets written to " << QM_TEST_OUTPUT_DIR << ":\n";
    writeKnobSheet();
    writePadSheet();
    return 0;
}
