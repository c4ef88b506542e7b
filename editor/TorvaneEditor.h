#pragma once

#include "EditorSizeConstrainer.h"
#include "GlitchActionButton.h"
#include "GlitchModeButton.h"
#include "GlitchOscilloscope.h"
#include "GlitchXYPad.h"
#include "HostGestures.h"
#include "RotaryKnob.h"
#include "SpectrumAnalyzer.h"
#include "TempoSyncBar.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TorvaneProcessor;

/** The processor's window: 28 knobs, nineteen readouts, the XY pad, the engine, FREEZE, REVERSE,
    FILTER and RANDOMIZE buttons, the tempo-sync bar, the two analysis views and the about card,
    all laid out once in an 800 x 990 design that is scaled as a whole to the window's width.

    The editor never gets called by the processor: it writes control changes into the value table
    and the host parameters from its controls' callbacks, and polls the processor back every
    33 ms from its timer. Everything runs on the message thread and takes no lock. */
class TorvaneEditor : public juce::AudioProcessorEditor,
                      public juce::FileDragAndDropTarget,
                      public juce::Timer
{
public:
    explicit TorvaneEditor (TorvaneProcessor& processorToEdit);
    ~TorvaneEditor() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void timerCallback() override;

    /** The size every child is laid out and painted in; the window shows it scaled. */
    static constexpr int designWidth = 800;
    static constexpr int designHeight = 990;

    /** The size the editor opens at on a screen with the given usable area: the design size where
        that area holds it and a window frame (EditorSizeConstrainer::windowFrameAllowance),
        otherwise the largest size of the design's proportions that does, but never less than half
        the design size. An empty area (no screen known) gives the design size. */
    static juce::Rectangle<int> openingSize (juce::Rectangle<int> userArea);

    /** The RATE knob's value text: the rate of a knob position, with its unit. */
    static juce::String rateText (float position);

    /** The RATE knob position of a rate, held to the knob's 0.1 to 10 Hz span. */
    static float positionFromRate (float rate);

private:
    /** Everything the editor itself draws, beneath its children. */
    void paintBackground (juce::Graphics& g);

    /** The part of a view with an opaque rounded background (given its bounds and corner size)
        that the view paints over completely, whatever lay beneath. */
    static juce::RectangleList<int> coveredByRoundedView (juce::Rectangle<int> bounds, float cornerSize);

    /** True for a design-space point on the header's "?" button, edges included. */
    static bool isOnAboutButton (float designX, float designY) noexcept;

    // Control callbacks. The constructor wires each control to one of these, which carry the
    // control's change into the processor.
    void amountChanged (float value);
    void rateChanged (float position);
    void crushChanged (float value);
    void pitchChanged (float value);
    void bandFreqChanged (int band, float value);
    void bandWidthChanged (int band, float value);
    /** CUTOFF, RESONANCE, LFO FREQ, DEPTH, MODE and ENV FOLLOW: their slot and its parameter. */
    void filterKnobChanged (int slot, float value);
    void masterChanged (float value);
    void dryWetChanged (float value);
    /** GRAIN MIX, TIME, FEEDBACK, GR PITCH, SPRAY, PAN, AUTO RATE and AUTO DEPTH. */
    void grainPanKnobChanged (int slot, float value);
    void filterToggleClicked();
    void xyPadChanged (float x, float y);
    /** The hand lets go of the pad: AMOUNT and RATE settle on their parameters' steps. */
    void xyPadReleased();
    void modeButtonClicked (int index);
    void freezeReverseClicked (int index);
    void tempoSyncChanged (int division);
    void randomize();

    /** Brackets a knob's drags and wheel notches with a host change gesture on its parameter. */
    void attachGestureHooks (RotaryKnob& knob, juce::AudioProcessorParameter* parameter);

    /** The 28 knobs with the slots they show, in the order the timer brings them up to date. */
    std::array<std::pair<RotaryKnob*, int>, 28> knobSlots() const;

    /** Gives every knob its parameter's steps as its legal values. */
    void attachLegalValues();

    /** Rewrites the nineteen readouts from the knobs' current values. */
    void updateValueLabels();

    static constexpr size_t numReadouts = 19;

    /** The knob values the readouts were last written from; none before the first write. */
    std::optional<std::array<float, numReadouts>> readoutSources;

    /** Shows a message box without waiting for it; tests put a reader of the box in its place. */
    static std::function<void (const juce::MessageBoxOptions&)> showMessageBox;

    bool fileDragHover = false;

    /** Declared before the controls, so it outlives every callback that reaches it. */
    HostGestures gestures;

    /** The window's size rules, which the corner resizer and the window around the editor ask. */
    EditorSizeConstrainer sizeRules { *this };

    /** The background as last painted at design width, and the drop overlay it was painted with. */
    juce::Image backgroundCache;
    bool backgroundCacheHover = false;

    TorvaneProcessor& audioProcessor;

    std::unique_ptr<SpectrumAnalyzer> spectrumAnalyzer;
    std::unique_ptr<RotaryKnob> amountKnob, rateKnob, crushKnob, pitchKnob;
    std::vector<std::unique_ptr<RotaryKnob>> bandFreqKnobs;
    std::vector<std::unique_ptr<RotaryKnob>> bandWidthKnobs;
    std::unique_ptr<RotaryKnob> cutoffKnob, resonanceKnob, lfoRateKnob, lfoDepthKnob, filterModeKnob, envFollowKnob;
    std::unique_ptr<GlitchModeButton> filterToggle;
    std::unique_ptr<RotaryKnob> masterKnob;
    std::vector<std::unique_ptr<juce::Label>> valueLabels;
    std::unique_ptr<GlitchXYPad> xyPad;
    std::array<std::unique_ptr<GlitchModeButton>, 6> modeButtons;
    std::unique_ptr<GlitchOscilloscope> oscilloscope;
    std::array<std::unique_ptr<GlitchModeButton>, 2> freezeReverseButtons;
    std::unique_ptr<GlitchActionButton> randomizeButton;
    std::unique_ptr<RotaryKnob> dryWetKnob;
    std::unique_ptr<RotaryKnob> grainMixKnob, grainTimeKnob, grainFeedbackKnob, grainPitchKnob, grainSprayKnob;
    std::unique_ptr<RotaryKnob> panKnob, autoPanRateKnob, autoPanDepthKnob;
    std::unique_ptr<juce::Component> aboutOverlay;
    std::unique_ptr<TempoSyncBar> tempoSyncBar;

    friend struct TorvaneEditorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TorvaneEditor)
};
