/*
 * Builds the plugin window. The constructor creates every control and wires it to a processor
 * handler and to host gesture hooks. resized places them at fixed coordinates of a design-sized
 * layout and scales every child but the corner resizer to the window width with one transform. The
 * background is painted in the same design coordinates; at unscaled size it is painted once into
 * an image and copied, with the areas the opaque rounded views cover cut from the clip. Presses
 * that reach the editor itself are mapped back to design coordinates to open the about card, a
 * child that hides itself on its next press.
 */
#include "TorvaneEditor.h"

#include "ParamSlot.h"
#include "TorvaneProcessor.h"

#include <cmath>
#include <tuple>
#include <utility>

namespace
{
constexpr juce::uint32 purple = 0xff9933ff;
constexpr juce::uint32 pink = 0xffff2299;
constexpr juce::uint32 titleLilac = 0xffcc44ff;
constexpr int cornerResizerSize = 16;

// Builds a colour from a packed ARGB value with its alpha replaced, so the constants can be given
// opaque and dimmed at each use.
juce::Colour withAlpha (juce::uint32 argb, float alpha)
{
    return juce::Colour (argb).withAlpha (alpha);
}

/** The product name in its two colours: the second word starts where the first one's measured
    width ends, so the pair reads as one title whatever the typeface. */
void drawTwoColourTitle (juce::Graphics& g, float fontHeight, int x, int y, int firstWidth, int secondWidth, int height)
{
    const juce::String firstWord ("Quendal ");
    const juce::Font font (fontHeight, juce::Font::bold);
    g.setFont (font);
    g.setColour (juce::Colour (titleLilac));
    g.drawText (firstWord, juce::Rectangle<int> (x, y, firstWidth, height).toFloat(), juce::Justification::left, true);

    // The measured width includes the first word's trailing space, which therefore sets the gap
    // between the words; firstWidth only limits how much of the first word is drawn.
    const int secondX = x + (int) font.getStringWidthFloat (firstWord);
    g.setColour (juce::Colour (pink));
    g.drawText ("Marn", juce::Rectangle<int> (secondX, y, secondWidth, height).toFloat(), juce::Justification::left, true);
}

void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float fontHeight, juce::Colour colour)
{
    g.setFont (juce::Font (fontHeight, juce::Font::bold));
    g.setColour (colour);
    g.drawText (text, area.toFloat(), juce::Justification::left, true);
}

/** JUCE's editor puts its corner resizer back to its own size whenever the editor is resized,
    right after resized() has placed it; this keeps it at our size instead. It holds no state, so
    one instance serves every editor. */
struct CornerResizerPin : public juce::ComponentListener
{
    // Runs after any move or resize of the resizer and puts it back on the editor's bottom-right
    // square in the editor's own pixels, so the size JUCE has just given it does not last.
    void componentMovedOrResized (juce::Component& resizer, bool, bool) override
    {
        // A resizer that has no parent yet is left as it is.
        if (auto* editor = resizer.getParentComponent())
            resizer.setBounds (editor->getWidth() - cornerResizerSize, editor->getHeight() - cornerResizerSize,
                               cornerResizerSize, cornerResizerSize);
    }
};

CornerResizerPin& cornerResizerPin()
{
    // A function-local static, built on first use and shared, so every editor registers the same
    // listener object.
    static CornerResizerPin pin;
    return pin;
}
} // namespace

//==============================================================================
TorvaneEditor::TorvaneEditor (TorvaneProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      audioProcessor (processorToEdit)
{
    // Static, so the names are built once; the band loop below indexes them by band 0 to 3.
    static const juce::String bandNames[] { "LOW", "MID", "HIGH", "AIR" };

    auto makeKnob = [] (const juce::String& caption, float minimum, float maximum, float defaultValue) {
        return std::make_unique<RotaryKnob> (caption, minimum, maximum, defaultValue);
    };

    spectrumAnalyzer = std::make_unique<SpectrumAnalyzer> (audioProcessor);
    addAndMakeVisible (*spectrumAnalyzer);

    amountKnob = makeKnob ("AMOUNT", 0.0f, 1.0f, 0.0f);
    amountKnob->setTooltip ("Intensity of the glitch effect.");
    rateKnob = makeKnob ("RATE", 0.0f, 1.0f, 0.5f);
    rateKnob->setTooltip ("How often glitch events fire.");
    rateKnob->textFromValue = [] (float position) { return rateText (position); };
    crushKnob = makeKnob ("BIT CRUSH", 0.0f, 1.0f, 0.0f);
    crushKnob->setTooltip ("Bit reduction for digital grit.");
    pitchKnob = makeKnob ("PITCH", -12.0f, 12.0f, 0.0f);
    pitchKnob->setTooltip ("Granular pitch shift in semitones.");
    for (auto* knob : { amountKnob.get(), rateKnob.get(), crushKnob.get(), pitchKnob.get() })
        addAndMakeVisible (*knob);

    constexpr float bandDefaultFrequencies[] { 200.0f, 800.0f, 3000.0f, 8000.0f };

    // Knobs are pushed in band order, so bandFreqKnobs[band] and bandWidthKnobs[band] belong to
    // bandNames[band] and to the band index the callbacks below pass on.
    for (size_t band = 0; band < 4; ++band)
    {
        auto freqKnob = makeKnob (bandNames[band] + " FREQ", 20.0f, 20000.0f, bandDefaultFrequencies[band]);
        freqKnob->setTooltip (bandNames[band] + " side-EQ band frequency.");
        auto widthKnob = makeKnob (bandNames[band] + " WIDTH", 0.0f, 1.0f, 0.5f);
        widthKnob->setTooltip (bandNames[band] + " stereo width.");
        bandFreqKnobs.push_back (std::move (freqKnob));
        bandWidthKnobs.push_back (std::move (widthKnob));
        addAndMakeVisible (*bandFreqKnobs.back());
        addAndMakeVisible (*bandWidthKnobs.back());
    }

    cutoffKnob = makeKnob ("CUTOFF", 20.0f, 20000.0f, 1000.0f);
    resonanceKnob = makeKnob ("RESONANCE", 0.1f, 10.0f, 0.707f);
    lfoRateKnob = makeKnob ("LFO FREQ", 0.1f, 10.0f, 0.5f);
    lfoDepthKnob = makeKnob ("DEPTH", 0.0f, 1.0f, 0.0f);
    filterModeKnob = makeKnob ("MODE", 0.0f, 1.0f, 0.0f);
    envFollowKnob = makeKnob ("ENV FOLLOW", 0.0f, 1.0f, 0.0f);
    for (auto* knob : { cutoffKnob.get(), resonanceKnob.get(), lfoRateKnob.get(),
                        lfoDepthKnob.get(), filterModeKnob.get(), envFollowKnob.get() })
        addAndMakeVisible (*knob);

    // The filter switch has no host parameter, so the processor's slot is the only place its state
    // lives; it is read once here and from then on only its own clicks change it.
    const bool filterOn = audioProcessor.paramValues[(size_t) ParamSlot::filterOn].load (std::memory_order_relaxed) > 0.5f;
    filterToggle = std::make_unique<GlitchModeButton> (filterOn ? "FILTER ON" : "FILTER OFF", purple);
    filterToggle->setClickingTogglesState (true);
    // The state is set before onClick is attached and without notification, so opening the editor
    // runs no click handler.
    filterToggle->setToggleState (filterOn, juce::dontSendNotification);
    addAndMakeVisible (*filterToggle);
    filterToggle->onClick = [this] { filterToggleClicked(); };

    masterKnob = makeKnob ("MASTER", -40.0f, 40.0f, 0.0f);
    addAndMakeVisible (*masterKnob);

    // Nineteen readouts: resized gives 0 to 3 to the glitch knobs, 4 to 11 to the bands
    // (frequencies even, widths odd), 12 to 16 and 18 to the filter row, and 17 to the master
    // knob. Dry/wet and the grain and pan knobs get none.
    for (int i = 0; i < 19; ++i)
    {
        auto label = std::make_unique<juce::Label> (juce::String(), juce::String());
        label->setFont (juce::Font ("Monaco", 9.0f, juce::Font::plain));
        label->setColour (juce::Label::textColourId, juce::Colour (0xff9966cc));
        label->setJustificationType (juce::Justification::centred);
        valueLabels.push_back (std::move (label));
        addAndMakeVisible (*valueLabels.back());
    }

    xyPad = std::make_unique<GlitchXYPad>();
    addAndMakeVisible (*xyPad);
    xyPad->onChange = [this] (float x, float y) { xyPadChanged (x, y); };

    const char* const engineNames[] { "STUTTER", "CRUSH", "MODULATOR", "GATER", "STRETCHER", "SCATTER" };

    // engineNames must hold at least as many names as modeButtons has entries, since each button
    // takes its name by the same index.
    for (int i = 0; i < (int) modeButtons.size(); ++i)
    {
        auto button = std::make_unique<GlitchModeButton> (engineNames[i], purple);
        button->setClickingTogglesState (true);
        // i is captured by value, so each button reports its own index after the loop has ended.
        button->onClick = [this, i] { modeButtonClicked (i); };
        addAndMakeVisible (*button);
        modeButtons[(size_t) i] = std::move (button);
    }

    oscilloscope = std::make_unique<GlitchOscilloscope> (audioProcessor);
    addAndMakeVisible (*oscilloscope);

    const char* const freezeReverseNames[] { "FREEZE", "REVERSE" };
    const juce::uint32 freezeReverseAccents[] { 0xff22aaff, 0xff22ff88 };

    for (int i = 0; i < (int) freezeReverseButtons.size(); ++i)
    {
        auto button = std::make_unique<GlitchModeButton> (freezeReverseNames[i], freezeReverseAccents[i]);
        button->setClickingTogglesState (true);
        button->onClick = [this, i] { freezeReverseClicked (i); };
        addAndMakeVisible (*button);
        freezeReverseButtons[(size_t) i] = std::move (button);
    }

    randomizeButton = std::make_unique<GlitchActionButton> ("RANDOMIZE", 0xffbb44ff);
    addAndMakeVisible (*randomizeButton);
    randomizeButton->onClick = [this] { randomize(); };

    dryWetKnob = makeKnob ("DRY/WET", 0.0f, 1.0f, 1.0f);
    dryWetKnob->setTooltip ("Blend between dry input and processed signal.");
    addAndMakeVisible (*dryWetKnob);
    dryWetKnob->onValueChange = [this] (float value) { dryWetChanged (value); };

    amountKnob->onValueChange = [this] (float value) { amountChanged (value); };
    rateKnob->onValueChange = [this] (float position) { rateChanged (position); };
    crushKnob->onValueChange = [this] (float value) { crushChanged (value); };
    pitchKnob->onValueChange = [this] (float value) { pitchChanged (value); };

    for (int band = 0; band < 4; ++band)
    {
        bandFreqKnobs[(size_t) band]->onValueChange = [this, band] (float value) { bandFreqChanged (band, value); };
        bandWidthKnobs[(size_t) band]->onValueChange = [this, band] (float value) { bandWidthChanged (band, value); };
    }

    const std::pair<RotaryKnob*, int> filterKnobs[] { { cutoffKnob.get(), ParamSlot::mfreq },
                                                      { resonanceKnob.get(), ParamSlot::mres },
                                                      { lfoRateKnob.get(), ParamSlot::mlfo },
                                                      { lfoDepthKnob.get(), ParamSlot::mdepth },
                                                      { filterModeKnob.get(), ParamSlot::mtype },
                                                      { envFollowKnob.get(), ParamSlot::menv } };
    // The init-capture copies the slot, since a C++17 lambda cannot capture a structured binding
    // directly.
    for (const auto& [knob, slot] : filterKnobs)
        knob->onValueChange = [this, slot = slot] (float value) { filterKnobChanged (slot, value); };

    masterKnob->onValueChange = [this] (float value) { masterChanged (value); };

    tempoSyncBar = std::make_unique<TempoSyncBar>();
    addAndMakeVisible (*tempoSyncBar);
    tempoSyncBar->onChange = [this] (int division) { tempoSyncChanged (division); };

    grainMixKnob = makeKnob ("GRAIN MIX", 0.0f, 1.0f, 0.0f);
    grainTimeKnob = makeKnob ("TIME", 10.0f, 1000.0f, 250.0f);
    grainFeedbackKnob = makeKnob ("FEEDBACK", 0.0f, 0.95f, 0.3f);
    grainPitchKnob = makeKnob ("GR PITCH", -12.0f, 12.0f, 0.0f);
    grainSprayKnob = makeKnob ("SPRAY", 0.0f, 1.0f, 0.2f);
    panKnob = makeKnob ("PAN", -1.0f, 1.0f, 0.0f);
    autoPanRateKnob = makeKnob ("AUTO RATE", 0.0f, 10.0f, 0.0f);
    autoPanDepthKnob = makeKnob ("AUTO DEPTH", 0.0f, 1.0f, 0.0f);

    // Each entry ties a knob to its processor slot and tooltip. The three passes below read the
    // same table to set the tooltip, add the knob and attach its handler.
    const std::tuple<RotaryKnob*, int, const char*> grainPanKnobs[] {
        { grainMixKnob.get(), ParamSlot::gmix, "Grain delay dry/wet mix." },
        { grainTimeKnob.get(), ParamSlot::gtime, "Grain delay time in milliseconds." },
        { grainFeedbackKnob.get(), ParamSlot::gfb, "Grain delay feedback amount." },
        { grainPitchKnob.get(), ParamSlot::gpitch, "Transpose the delayed grains in semitones." },
        { grainSprayKnob.get(), ParamSlot::gspray, "Randomize grain positions for a diffuse cloud." },
        { panKnob.get(), ParamSlot::pan, "Manual stereo pan position." },
        { autoPanRateKnob.get(), ParamSlot::panrate, "Auto-pan LFO speed." },
        { autoPanDepthKnob.get(), ParamSlot::pandep, "Auto-pan depth (0 = off)." }
    };
    for (const auto& [knob, slot, tooltip] : grainPanKnobs)
        knob->setTooltip (tooltip);
    for (const auto& [knob, slot, tooltip] : grainPanKnobs)
        addAndMakeVisible (*knob);
    for (const auto& [knob, slot, tooltip] : grainPanKnobs)
        knob->onValueChange = [this, slot = slot] (float value) { grainPanKnobChanged (slot, value); };

    attachLegalValues();

    // Every knob's drags and wheel notches lie inside a host gesture on its parameter, so a host
    // in Touch or Latch mode records them, and plays its lane back only when the hand is off.
    for (const auto& [knob, slot] : knobSlots())
        attachGestureHooks (*knob, audioProcessor.parameterOfSlot (slot));

    // A pad drag moves both rate and amount, so a host gesture is opened on each of the two
    // parameters.
    xyPad->onDragStart = [this]
    {
        gestures.begin (audioProcessor.rateParam);
        gestures.begin (audioProcessor.amountParam);
    };
    xyPad->onDragEnd = [this] { xyPadReleased(); };
    updateValueLabels();

    // The card's type is known only here: the rest of the editor shows and places it as a plain
    // component, and it closes itself.
    struct AboutOverlay : public juce::Component
    {
        ~AboutOverlay() override = default;

        void mouseDown (const juce::MouseEvent&) override
        {
            setVisible (false);
        }

        void paint (juce::Graphics& g) override
        {
            constexpr int cardWidth = 360, cardHeight = 280;
            const int w = getWidth(), h = getHeight();

            g.setColour (juce::Colour (0x99000000));
            // A translucent veil over the whole overlay dims the controls behind the card.
            g.fillRoundedRectangle (juce::Rectangle<int> (0, 0, w, h).toFloat(), 8.0f);

            // The card is centred in the overlay. The overlay has design size and is scaled with
            // the other children, so the card keeps its place at every window scale.
            const int x = (w - cardWidth) / 2;
            const int y = (h - cardHeight) / 2;
            const auto card = juce::Rectangle<int> (x, y, cardWidth, cardHeight).toFloat();

            g.setColour (juce::Colour (0xff0d0820));
            g.fillRoundedRectangle (card, 10.0f);
            g.setColour (juce::Colour (purple));
            g.drawRoundedRectangle (card, 10.0f, 1.0f);

            g.setColour (juce::Colour (0xff13082a));
            // The header band is a rounded rectangle 44 tall. The plain rectangle from y + 24 to y
            // + 44 squares off its lower corners, so only the card's top corners look rounded.
            g.fillRoundedRectangle (juce::Rectangle<int> (x, y, cardWidth, 44).toFloat(), 10.0f);
            g.fillRect (juce::Rectangle<int> (x, y + 24, cardWidth, 20));
            g.setColour (withAlpha (purple, 0.5f));
            g.drawHorizontalLine (y + 44, (float) x, (float) (x + cardWidth));

            drawTwoColourTitle (g, 20.0f, x + 16, y + 10, 170, 100, 28);

            auto drawLine = [&] (const juce::String& text, int top, float fontHeight, juce::uint32 colour) {
                g.setFont (juce::Font (fontHeight, juce::Font::plain));
                g.setColour (juce::Colour (colour));
                g.drawText (text, juce::Rectangle<int> (x + 16, top, 328, 16).toFloat(), juce::Justification::left, true);
            };

            auto drawRule = [&] (int row) {
                g.setColour (withAlpha (purple, 0.2f));
                g.drawHorizontalLine (row, (float) (x + 16), (float) (x + 344));
            };

            auto drawInfoRow = [&] (int top, const juce::String& label, const juce::String& value) {
                g.setFont (juce::Font (12.0f, juce::Font::plain));
                g.setColour (juce::Colour (0xff553377));
                g.drawText (label, juce::Rectangle<int> (x + 16, top, 120, 18).toFloat(), juce::Justification::left, true);
                g.setColour (juce::Colour (0xffd9c2ff));
                g.drawText (value, juce::Rectangle<int> (x + 140, top, cardWidth - 156, 18).toFloat(), juce::Justification::left, true);
            };

            drawLine ("Real-time glitch and stutter processor", y + 56, 11.0f, 0xff9966cc);
            drawInfoRow (y + 84, "Version", "1.0.0");
            drawInfoRow (y + 106, "Developer", "Kestrune");
            drawInfoRow (y + 128, "Format", "VST3  /  Standalone");
            drawInfoRow (y + 150, "Built with", "JUCE");
            drawRule (y + 176);
            drawLine ("Six glitch engines with XY pad and MIDI control.", y + 184, 11.0f, 0xff8a78b0);
            drawRule (y + 208);
            drawLine ("Made by Kestrune. Free software under the GPL, version 3.", y + 216, 10.0f, 0xff553377);

            g.setColour (juce::Colour (0x99553377));
            g.drawText ("click anywhere to close", juce::Rectangle<int> (x, y + 248, cardWidth, 16).toFloat(),
                        juce::Justification::centred, true);
        }
    };

    // Added hidden with z-order -1, which appends it above every child added so far.
    aboutOverlay = std::make_unique<AboutOverlay>();
    addChildComponent (*aboutOverlay, -1);

    setResizable (true, true);
    // 400 x 495 and 1600 x 1980 are half and twice the 800 x 990 shape, so both limits lie on the
    // fixed ratio.
    sizeRules.setFixedAspectRatio (800.0 / 990.0);
    sizeRules.setSizeLimits (400, 495, 1600, 1980);
    // In place of JUCE's own constrainer, which knows nothing of the screen. This makes JUCE build
    // a new corner resizer, so the resizer is pinned only now.
    setConstrainer (&sizeRules);

    // The search goes by type because the editor holds no pointer to the resizer that JUCE built.
    for (auto* child : getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            child->addComponentListener (&cornerResizerPin());

    // Not on screen yet, so the main screen stands for the one the window will open on.
    const auto* screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // A missing display gives an empty area, which openingSize answers with the design size.
    const auto opening = openingSize (screen != nullptr ? screen->userArea : juce::Rectangle<int>());
    setSize (opening.getWidth(), opening.getHeight());
    // Ticks every 33 ms from here until the destructor stops them.
    startTimer (33);
}

juce::Rectangle<int> TorvaneEditor::openingSize (juce::Rectangle<int> userArea)
{
    // Without a known screen, the design size is used as it is.
    if (userArea.isEmpty())
        return { designWidth, designHeight };

    constexpr int allowance = EditorSizeConstrainer::windowFrameAllowance;
    // Otherwise the size comes from largestOfShape. It is given the design aspect ratio, half and
    // full design width, and the user area less an allowance for the window frame.
    return EditorSizeConstrainer::largestOfShape ((double) designWidth / designHeight, designWidth / 2, designWidth,
                                                  userArea.getWidth() - allowance, userArea.getHeight() - allowance);
}

TorvaneEditor::~TorvaneEditor()
{
    // A tick on a half-destroyed editor would reach controls that are already gone.
    stopTimer();

    // A window closed under a held knob or pad gets no release: without this the host would keep
    // that parameter touched, writing its automation, for good.
    gestures.endAll();
}

//==============================================================================
void TorvaneEditor::resized()
{
    // The overlay covers the whole design area and, like the other children, is scaled by the
    // transform set at the end of resized.
    if (aboutOverlay != nullptr)
        aboutOverlay->setBounds (0, 0, designWidth, designHeight);

    // Every labelled knob is 80 x 100 with its readout in a 14-tall strip directly below, so the
    // readout index alone ties a label to its knob.
    auto placeKnob = [this] (RotaryKnob& knob, int x, int y, int readout) {
        knob.setBounds (x, y, 80, 100);
        valueLabels[(size_t) readout]->setBounds (x, y + 100, 80, 14);
    };

    spectrumAnalyzer->setBounds (24, 72, 384, 78);

    placeKnob (*amountKnob, 24, 182, 0);
    placeKnob (*rateKnob, 122, 182, 1);
    placeKnob (*crushKnob, 220, 182, 2);
    placeKnob (*pitchKnob, 318, 182, 3);
    // The tempo bar sits just below the rate knob's readout, which spans 282 to 296.
    tempoSyncBar->setBounds (122, 298, 80, 14);

    // Bands sit 98 apart from x = 24 (24, 122, 220, 318), with frequencies on the upper row and
    // widths on the lower.
    for (int band = 0; band < 4; ++band)
        placeKnob (*bandFreqKnobs[(size_t) band], 24 + 98 * band, 325, 4 + 2 * band);
    for (int band = 0; band < 4; ++band)
        placeKnob (*bandWidthKnobs[(size_t) band], 24 + 98 * band, 447, 5 + 2 * band);

    placeKnob (*cutoffKnob, 24, 595, 12);
    placeKnob (*resonanceKnob, 122, 595, 13);
    placeKnob (*lfoRateKnob, 220, 595, 14);
    filterToggle->setBounds (318, 631, 80, 28);
    placeKnob (*lfoDepthKnob, 24, 717, 15);
    placeKnob (*filterModeKnob, 122, 717, 16);
    placeKnob (*envFollowKnob, 220, 717, 18);

    xyPad->setBounds (434, 68, 330, 276);
    for (int i = 0; i < (int) modeButtons.size(); ++i)
        modeButtons[(size_t) i]->setBounds (434, 352 + 27 * i, 330, 23);
    oscilloscope->setBounds (434, 530, 330, 114);
    freezeReverseButtons[0]->setBounds (434, 664, 162, 34);
    freezeReverseButtons[1]->setBounds (602, 664, 162, 34);
    randomizeButton->setBounds (434, 706, 330, 34);
    // Dry/wet and master are 80 square; master's readout starts at 828, right under its 748 + 80
    // bottom edge.
    dryWetKnob->setBounds (499, 748, 80, 80);
    masterKnob->setBounds (619, 748, 80, 80);
    valueLabels[17]->setBounds (619, 828, 80, 14);

    RotaryKnob* const bottomRow[] { grainMixKnob.get(), grainTimeKnob.get(), grainFeedbackKnob.get(),
                                    grainPitchKnob.get(), grainSprayKnob.get(),
                                    panKnob.get(), autoPanRateKnob.get(), autoPanDepthKnob.get() };
    // The first five go left from x = 20 in steps of 92 (20, 112, 204, 296, 388); the last three
    // sit right of the divider from 500 (500, 592, 684).
    for (int i = 0; i < 8; ++i)
        bottomRow[i]->setBounds (i < 5 ? 20 + 92 * i : 500 + 92 * (i - 5), 872, 80, 100);

    // Children keep their design bounds and are scaled as a whole; only the corner resizer stays
    // at window size, so it remains a grab-sized target at any scale.
    const float scale = (float) getWidth() / (float) designWidth;

    // The scale comes from the width alone; the fixed aspect ratio keeps the height in step with
    // it.
    for (auto* child : getChildren())
    {
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
        {
            // The identity transform undoes any scale set earlier, so these bounds are window
            // pixels. CornerResizerPin then holds them when JUCE resets them.
            child->setTransform ({});
            child->setBounds (getWidth() - cornerResizerSize, getHeight() - cornerResizerSize,
                              cornerResizerSize, cornerResizerSize);
        }
        else
        {
            child->setTransform (juce::AffineTransform::scale (scale));
        }
    }
}

//==============================================================================
juce::RectangleList<int> TorvaneEditor::coveredByRoundedView (juce::Rectangle<int> bounds, float cornerSize)
{
    // The antialiased arcs stay inside their corner squares; the right-hand column is left out
    // because JUCE's path filling stops a shade short of opaque at the right edge of its clip.
    const auto corner = (int) std::ceil (cornerSize) + 1;
    // Example: cornerSize 16 gives corner = 17. The two rectangles form a cross covering all of
    // the bounds except the last column and the four 17-unit corner squares, where the rounded
    // fill leaves background showing.
    juce::RectangleList<int> covered;
    covered.add (bounds.withTrimmedRight (1).reduced (0, corner));
    covered.add (bounds.withTrimmedRight (1).reduced (corner, 0));
    return covered;
}

void TorvaneEditor::paint (juce::Graphics& g)
{
    // At design width nothing is scaled, so the children's pixels fall on the design's and the
    // background can be painted once and copied from then on: the XY pad and the two analysis
    // views repaint many times a second, and every repaint of them reaches the background behind.
    const bool unscaled = getWidth() == designWidth && g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f;

    // When scaled, children no longer sit on design pixels, so their bounds would not match what
    // they cover. The full background is painted instead, with no exclusion and no cache.
    if (! unscaled)
    {
        paintBackground (g);
        return;
    }

    // Beneath what the views cover completely there is nothing to paint at all.
    const std::pair<juce::Component*, float> roundedViews[] { { spectrumAnalyzer.get(), SpectrumAnalyzer::cornerSize },
                                                              { xyPad.get(), GlitchXYPad::cornerSize },
                                                              { oscilloscope.get(), GlitchOscilloscope::cornerSize } };
    // Bounds are used as they are because, unscaled, design and editor coordinates agree. A hidden
    // view covers nothing.
    for (const auto& [view, cornerSize] : roundedViews)
        if (view->isVisible())
            for (const auto& area : coveredByRoundedView (view->getBounds(), cornerSize))
                g.excludeClipRegion (area);

    // A repaint lying wholly inside the covered areas needs nothing from the editor.
    if (g.isClipEmpty())
        return;

    // Painted whole, so no clip edge rounds a fill differently from a full paint; the copy of an
    // opaque pixel is exact.
    if (backgroundCache.getBounds() != getLocalBounds() || backgroundCacheHover != fileDragHover)
    {
        // The image is a cleared ARGB software image of window size. It is rebuilt when the size
        // changes or the drop highlight is toggled, the only state paintBackground reads besides
        // the size.
        backgroundCache = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true, juce::SoftwareImageType());
        backgroundCacheHover = fileDragHover;
        juce::Graphics cacheGraphics (backgroundCache);
        paintBackground (cacheGraphics);
    }

    // Only the clipped part: JUCE would otherwise first build an edge table of the whole image.
    const auto area = g.getClipBounds();
    // Source and destination rectangles are equal, so pixels are copied one to one with no
    // scaling.
    g.drawImage (backgroundCache, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                 area.getX(), area.getY(), area.getWidth(), area.getHeight());
}

void TorvaneEditor::paintBackground (juce::Graphics& g)
{
    // Everything below is in design units. This one scale maps them to the window and matches the
    // children's transform.
    g.addTransform (juce::AffineTransform::scale ((float) getWidth() / (float) designWidth));

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff050310), 0.0f, 0.0f,
                                             juce::Colour (0xff09051a), 0.0f, (float) designHeight, false));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, (float) designWidth, (float) designHeight));

    g.setColour (juce::Colour (0x1a000000));
    // A dark 1-unit line every 3 units over the full height gives the scan-line texture.
    for (int y = 0; y < designHeight; y += 3)
        g.fillRect (juce::Rectangle<float> (0.0f, (float) y, (float) designWidth, 1.0f));

    g.setColour (withAlpha (purple, 0.5f));
    g.drawRoundedRectangle ({ 6.0f, 6.0f, 788.0f, 978.0f }, 10.0f, 1.2f);
    g.setColour (withAlpha (purple, 0.15f));
    g.drawRoundedRectangle ({ 8.0f, 8.0f, 784.0f, 974.0f }, 9.0f, 1.0f);

    // dx and dy give the directions of the two 18-unit arms from the corner point, so (790, 10,
    // -1, 1) draws leftwards and downwards for the top-right bracket.
    auto drawCornerBracket = [&g] (float x, float y, float dx, float dy) {
        g.setColour (withAlpha (0xffcc55ff, 0.6f));
        g.drawLine (x, y, x + 18.0f * dx, y, 2.0f);
        g.drawLine (x, y, x, y + 18.0f * dy, 2.0f);
    };

    drawCornerBracket (10.0f, 10.0f, 1.0f, 1.0f);
    drawCornerBracket (790.0f, 10.0f, -1.0f, 1.0f);
    drawCornerBracket (10.0f, 980.0f, 1.0f, -1.0f);
    drawCornerBracket (790.0f, 980.0f, -1.0f, -1.0f);

    g.setColour (withAlpha (0xff13082a, 0.95f));
    g.fillRoundedRectangle ({ 12.0f, 8.0f, 776.0f, 36.0f }, 8.0f);
    g.setColour (withAlpha (purple, 0.5f));
    g.fillRect (juce::Rectangle<float> (12.0f, 44.0f, 776.0f, 1.0f));

    // The title sits in the header band at design (20, 10), drawn by the same helper the about
    // card uses at a smaller size.
    drawTwoColourTitle (g, 22.0f, 20, 10, 200, 120, 32);

    drawCaption (g, juce::String (juce::CharPointer_UTF8 ("v2  \xe2\x96\xb6  GLITCH AUDIO PROCESSOR")),
                 { 168, 20, 280, 13 }, 9.0f, withAlpha (0xff553377, 0.9f));

    for (int i = 0; i < 4; ++i)
    {
        g.setColour (withAlpha (purple, i == 0 ? 0.9f : 0.2f));
        // Dots sit at x 770, 758, 746 and 734; only the first is bright.
        g.fillEllipse ((float) (770 - 12 * i), 20.0f, 7.0f, 7.0f);
    }

    // This must match the rectangle isOnAboutButton tests: 714 to 736 by 13 to 33 in design units.
    const auto aboutButton = juce::Rectangle<int> (714, 13, 22, 20).toFloat();
    g.setColour (withAlpha (purple, 0.25f));
    g.fillRoundedRectangle (aboutButton, 4.0f);
    g.setColour (withAlpha (purple, 0.6f));
    g.drawRoundedRectangle (aboutButton, 4.0f, 0.5f);
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.setColour (juce::Colour (titleLilac));
    g.drawText ("?", aboutButton, juce::Justification::centred, true);

    auto drawPanel = [&g] (float x, float y, float w, float h, juce::Colour accent) {
        g.setColour (withAlpha (0xff0e0828, 0.9f));
        g.fillRoundedRectangle ({ x, y, w, h }, 10.0f);
        g.setColour (withAlpha (0xff130d30, 0.8f));
        g.fillRoundedRectangle ({ x + 3.0f, y + 3.0f, w - 6.0f, h - 6.0f }, 8.0f);

        // The accent line is drawn only when the panel is wider than 20, so that its two 10-unit
        // insets still leave a line to draw.
        if (x + w - 10.0f > x + 10.0f)
        {
            g.setColour (accent.withAlpha (0.55f));
            g.drawHorizontalLine ((int) (y + 3.0f), x + 10.0f, x + w - 10.0f);
        }

        g.setColour (accent.withAlpha (0.2f));
        g.drawRoundedRectangle ({ x + 0.5f, y + 0.5f, w - 1.0f, h - 1.0f }, 10.0f, 1.0f);
    };

    // The panels outline the layout: a left column from 12 to 412, a right column from 424 to 774,
    // and header and bottom strips spanning 12 to 788.
    drawPanel (12.0f, 50.0f, 776.0f, 102.0f, juce::Colour (purple));
    drawPanel (12.0f, 160.0f, 400.0f, 135.0f, juce::Colour (purple));
    drawPanel (12.0f, 305.0f, 400.0f, 260.0f, juce::Colour (purple));
    drawPanel (12.0f, 575.0f, 400.0f, 260.0f, juce::Colour (purple));
    drawPanel (424.0f, 50.0f, 350.0f, 785.0f, juce::Colour (pink));
    drawPanel (12.0f, 848.0f, 776.0f, 130.0f, juce::Colour (pink));

    const auto sectionColour = juce::Colour (titleLilac);
    const auto engineColour = juce::Colour (0xffff44aa);
    const auto dimColour = withAlpha (0xff553377, 0.9f);

    drawCaption (g, "SPECTRUM", { 22, 56, 120, 16 }, 11.0f, sectionColour);
    drawCaption (g, "GLITCH", { 22, 166, 120, 16 }, 11.0f, sectionColour);
    drawCaption (g, "SPATIAL BANDS", { 22, 311, 160, 16 }, 11.0f, sectionColour);
    drawCaption (g, "METAFILTER", { 22, 581, 200, 16 }, 11.0f, sectionColour);
    drawCaption (g, "GLITCH ENGINE", { 434, 56, 200, 16 }, 11.0f, engineColour);
    drawCaption (g, "MODE", { 434, 337, 60, 12 }, 9.0f, dimColour);
    drawCaption (g, "OSCILLOSCOPE", { 434, 516, 100, 12 }, 9.0f, dimColour);
    g.setColour (withAlpha (purple, 0.4f));
    g.fillRect (juce::Rectangle<float> (434.0f, 650.0f, 330.0f, 1.0f));
    drawCaption (g, "PERFORMANCE", { 434, 652, 130, 12 }, 9.0f, withAlpha (titleLilac, 0.8f));
    drawCaption (g, "OUTPUT", { 434, 730, 130, 12 }, 9.0f, dimColour);
    g.setColour (withAlpha (purple, 0.18f));
    g.fillRect (juce::Rectangle<float> (419.0f, 50.0f, 1.0f, 790.0f));
    drawCaption (g, "GRAIN DELAY", { 22, 854, 160, 16 }, 11.0f, engineColour);
    drawCaption (g, "PANNER", { 500, 854, 120, 16 }, 11.0f, engineColour);
    g.setColour (withAlpha (pink, 0.18f));
    g.fillRect (juce::Rectangle<float> (480.0f, 858.0f, 1.0f, 112.0f));

    // The drop highlight is part of the background. Flipping fileDragHover makes paint rebuild the
    // cache, so the cached image and the highlight agree.
    if (fileDragHover)
    {
        const juce::Rectangle<float> frame (6.0f, 6.0f, 788.0f, 978.0f);
        g.setColour (withAlpha (purple, 0.18f));
        g.fillRoundedRectangle (frame, 10.0f);
        g.setColour (withAlpha (purple, 0.85f));
        g.drawRoundedRectangle (frame, 10.0f, 2.5f);
        g.setFont (juce::Font (18.0f, juce::Font::bold));
        g.setColour (juce::Colour (0xffcc55ff));
        g.drawText ("DROP SAMPLE", juce::Rectangle<float> (0.0f, 481.0f, 800.0f, 28.0f), juce::Justification::centred, true);
    }
}

//==============================================================================
bool TorvaneEditor::isOnAboutButton (float designX, float designY) noexcept
{
    // Edges are inclusive; this is the rectangle paintBackground draws the question mark in.
    return designX >= 714.0f && designX <= 736.0f && designY >= 13.0f && designY <= 33.0f;
}

void TorvaneEditor::mouseDown (const juce::MouseEvent& event)
{
    // Event positions are in window pixels, and each axis is scaled back by its own ratio. At half
    // the design size, a press at (357, 11) maps to (714, 22), inside the about button.
    const float designX = ((float) designWidth / (float) getWidth()) * (float) event.x;
    const float designY = ((float) designHeight / (float) getHeight()) * (float) event.y;

    // Only presses that no child takes reach here. Once shown, the overlay spans the design area
    // on top, so the next press goes to it and hides it.
    if (isOnAboutButton (designX, designY) && aboutOverlay != nullptr)
    {
        aboutOverlay->setVisible (true);
        // Raises the overlay above any child added after it and asks for keyboard focus.
        aboutOverlay->toFront (true);
    }
}
