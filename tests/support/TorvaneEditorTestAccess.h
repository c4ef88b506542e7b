/*
 * Gives tests handles on a TorvaneEditor's child components, its drag-hover flag and its static
 * helpers, each accessor forwarding straight to one member. The editor must already have built the
 * child a test asks for, and any reference handed out is valid only while that editor lives.
 * knobsInCreationOrder suits index-by-index checks over every knob, while the single-knob
 * accessors suit targeted ones.
 */
#pragma once

#include "TorvaneEditor.h"

#include <vector>

/** Reaches the editor's private children and helpers from the tests. */
struct TorvaneEditorTestAccess
{
    /** The 28 knobs in the order the editor creates them: AMOUNT, RATE, BIT CRUSH, PITCH, then per
        band FREQ and WIDTH, CUTOFF to ENV FOLLOW, MASTER, DRY/WET, GRAIN MIX to AUTO DEPTH. */
    static std::vector<RotaryKnob*> knobsInCreationOrder (TorvaneEditor& e)
    {
        /* The four top-row knobs take indices 0 to 3. */
        std::vector<RotaryKnob*> knobs { e.amountKnob.get(), e.rateKnob.get(), e.crushKnob.get(), e.pitchKnob.get() };
        /* Each band pushes FREQ then WIDTH, so band b lands at indices 4 + 2b and 5 + 2b; band 3's
           WIDTH is index 11. */
        for (size_t band = 0; band < 4; ++band)
        {
            knobs.push_back (e.bandFreqKnobs[band].get());
            knobs.push_back (e.bandWidthKnobs[band].get());
        }
        /* The remaining sixteen knobs follow from index 12, giving 4 + 8 + 16 = 28 entries. */
        for (auto* knob : { e.cutoffKnob.get(), e.resonanceKnob.get(), e.lfoRateKnob.get(), e.lfoDepthKnob.get(),
                            e.filterModeKnob.get(), e.envFollowKnob.get(), e.masterKnob.get(), e.dryWetKnob.get(),
                            e.grainMixKnob.get(), e.grainTimeKnob.get(), e.grainFeedbackKnob.get(),
                            e.grainPitchKnob.get(), e.grainSprayKnob.get(), e.panKnob.get(),
                            e.autoPanRateKnob.get(), e.autoPanDepthKnob.get() })
            knobs.push_back (knob);
        /* The pointers come from get() on the editor's own members, so the editor keeps ownership
           and the pointers die with it. */
        return knobs;
    }

    static RotaryKnob& amountKnob (TorvaneEditor& e) { return *e.amountKnob; }
    static RotaryKnob& rateKnob (TorvaneEditor& e) { return *e.rateKnob; }
    static RotaryKnob& crushKnob (TorvaneEditor& e) { return *e.crushKnob; }
    static RotaryKnob& pitchKnob (TorvaneEditor& e) { return *e.pitchKnob; }
    /* band is cast to size_t with no range check, so it must lie inside the editor's band array; a
       negative value wraps to a huge index. */
    static RotaryKnob& bandFreqKnob (TorvaneEditor& e, int band) { return *e.bandFreqKnobs[(size_t) band]; }
    static RotaryKnob& bandWidthKnob (TorvaneEditor& e, int band) { return *e.bandWidthKnobs[(size_t) band]; }
    static RotaryKnob& cutoffKnob (TorvaneEditor& e) { return *e.cutoffKnob; }
    static RotaryKnob& resonanceKnob (TorvaneEditor& e) { return *e.resonanceKnob; }
    static RotaryKnob& lfoRateKnob (TorvaneEditor& e) { return *e.lfoRateKnob; }
    static RotaryKnob& lfoDepthKnob (TorvaneEditor& e) { return *e.lfoDepthKnob; }
    static RotaryKnob& filterModeKnob (TorvaneEditor& e) { return *e.filterModeKnob; }
    static RotaryKnob& envFollowKnob (TorvaneEditor& e) { return *e.envFollowKnob; }
    static RotaryKnob& masterKnob (TorvaneEditor& e) { return *e.masterKnob; }
    static RotaryKnob& dryWetKnob (TorvaneEditor& e) { return *e.dryWetKnob; }
    static RotaryKnob& grainMixKnob (TorvaneEditor& e) { return *e.grainMixKnob; }
    static RotaryKnob& grainTimeKnob (TorvaneEditor& e) { return *e.grainTimeKnob; }
    static RotaryKnob& grainFeedbackKnob (TorvaneEditor& e) { return *e.grainFeedbackKnob; }
    static RotaryKnob& grainPitchKnob (TorvaneEditor& e) { return *e.grainPitchKnob; }
    static RotaryKnob& grainSprayKnob (TorvaneEditor& e) { return *e.grainSprayKnob; }
    static RotaryKnob& panKnob (TorvaneEditor& e) { return *e.panKnob; }
    static RotaryKnob& autoPanRateKnob (TorvaneEditor& e) { return *e.autoPanRateKnob; }
    static RotaryKnob& autoPanDepthKnob (TorvaneEditor& e) { return *e.autoPanDepthKnob; }

    /* The same unchecked index rule holds for labels, mode buttons and freeze/reverse buttons. */
    static juce::Label& valueLabel (TorvaneEditor& e, int index) { return *e.valueLabels[(size_t) index]; }
    static GlitchModeButton& filterToggle (TorvaneEditor& e) { return *e.filterToggle; }
    static GlitchModeButton& modeButton (TorvaneEditor& e, int index) { return *e.modeButtons[(size_t) index]; }
    static GlitchModeButton& freezeReverseButton (TorvaneEditor& e, int index) { return *e.freezeReverseButtons[(size_t) index]; }
    static GlitchActionButton& randomizeButton (TorvaneEditor& e) { return *e.randomizeButton; }
    static GlitchXYPad& xyPad (TorvaneEditor& e) { return *e.xyPad; }
    static TempoSyncBar& tempoSyncBar (TorvaneEditor& e) { return *e.tempoSyncBar; }
    static GlitchOscilloscope& oscilloscope (TorvaneEditor& e) { return *e.oscilloscope; }
    static SpectrumAnalyzer& spectrumAnalyzer (TorvaneEditor& e) { return *e.spectrumAnalyzer; }
    static juce::Component& aboutOverlay (TorvaneEditor& e) { return *e.aboutOverlay; }

    /* Returned by reference so a test can set the hover state without a real file drag. */
    static bool& fileDragHover (TorvaneEditor& e) { return e.fileDragHover; }
    /* Calls the private refresh directly, so a test can check valueLabel text right after changing
       state. */
    static void updateValueLabels (TorvaneEditor& e) { e.updateValueLabels(); }
    /* Hands out the static hook itself, so assigning to it changes message-box handling for every
       editor; a test should save and restore it. */
    static std::function<void (const juce::MessageBoxOptions&)>& showMessageBox() { return TorvaneEditor::showMessageBox; }
    /* Static, so no editor instance is needed; the point is in design coordinates. */
    static bool isOnAboutButton (float designX, float designY) { return TorvaneEditor::isOnAboutButton (designX, designY); }
    /* Static as well, so a test can check the covered region for any bounds and corner size. */
    static juce::RectangleList<int> coveredByRoundedView (juce::Rectangle<int> bounds, float cornerSize)
    {
        return TorvaneEditor::coveredByRoundedView (bounds, cornerSize);
    }
};
