// What the controls do to the processor, the timer that brings the processor's values back into
// the controls, the readout texts, and the sample file drop.
#include "TorvaneEditor.h"

#include "ParameterLaws.h"
#include "TorvaneProcessor.h"

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace
{
constexpr std::array<const char*, 4> readoutBandNames { "LOW", "MID", "HIGH", "AIR" };

juce::String general (float x) { return juce::String ((double) x, 0); }
juce::String fixed (float x, int decimals) { return juce::String ((double) x, decimals); }

juce::String frequencyText (float hz)
{
    return hz >= 1000.0f ? fixed (hz / 1000.0f, 1) + "k" : general (hz);
}

juce::String filterModeText (float mode)
{
    return mode < 0.33f ? "LPF" : (mode < 0.66f ? "HPF" : "BPF");
}

// Converting a float outside int's range is undefined; only 0..5 can name an engine, so anything
// else (a wild restored slot included) simply matches no button.
int engineOfSlot (float value) noexcept
{
    return std::isfinite (value) && std::abs (value) < 1000.0f ? (int) value : -1;
}

juce::AudioParameterFloat* floatParameterOfSlot (const TorvaneProcessor& processor, int slot) noexcept
{
    return dynamic_cast<juce::AudioParameterFloat*> (processor.parameterOfSlot (slot));
}

// The value a parameter takes for v: snapped to its step and clamped to its range.
float steppedBy (const juce::AudioParameterFloat* parameter, float v)
{
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->convertTo0to1 (v)) : v;
}

// The RATE knob holds a position; its slot and parameter hold the rate it stands for.
float tableValueOfKnob (int slot, float knobValue)
{
    return slot == ParamSlot::rate ? ParameterLaws::rateFromPosition (knobValue) : knobValue;
}

float knobValueOfTable (int slot, float tableValue)
{
    return slot == ParamSlot::rate ? ParameterLaws::positionFromRate (tableValue) : tableValue;
}

// The audio thread takes the slot at its next read; the parameter makes the change last, since
// every block starts by copying the parameters back into the table.
void writeSlot (TorvaneProcessor& processor, int slot, juce::AudioParameterFloat* parameter, float value)
{
    processor.paramValues[(size_t) slot].store (value, std::memory_order_relaxed);

    if (parameter != nullptr)
        ParameterLaws::assignFloat (*parameter, value);
}

// Only the parameters an edit really moves get a gesture: an empty one would still make a host in
// Touch mode write the lane's present value over the moment of the touch.
std::vector<juce::AudioProcessorParameter*> movedBy (std::initializer_list<std::pair<juce::AudioParameterFloat*, float>> assignments,
                                                     juce::AudioParameterInt* modeParameter = nullptr, int engine = 0)
{
    std::vector<juce::AudioProcessorParameter*> moved;

    for (const auto& [parameter, value] : assignments)
        if (parameter != nullptr && ParameterLaws::floatAssignmentChanges (*parameter, value))
            moved.push_back (parameter);

    if (modeParameter != nullptr && modeParameter->get() != engine)
        moved.push_back (modeParameter);

    return moved;
}

void assignMode (TorvaneProcessor& processor, int engine)
{
    processor.paramValues[(size_t) ParamSlot::mode].store ((float) engine, std::memory_order_relaxed);

    if (auto* parameter = processor.modeParam)
        *parameter = engine;
}

// A warning with JUCE's single default "OK" button, shown without blocking the drop.
juce::MessageBoxOptions loadErrorBox (const juce::String& message)
{
    return juce::MessageBoxOptions()
        .withIconType (juce::MessageBoxIconType::WarningIcon)
        .withTitle ("Load error")
        .withMessage (message)
        .withButton (TRANS ("OK"));
}
} // namespace

std::function<void (const juce::MessageBoxOptions&)> TorvaneEditor::showMessageBox =
    [] (const juce::MessageBoxOptions& options)
    {
        juce::AlertWindow::showAsync (options, static_cast<juce::ModalComponentManager::Callback*> (nullptr));
    };

//==============================================================================
void TorvaneEditor::amountChanged (float value)
{
    writeSlot (audioProcessor, ParamSlot::amount, audioProcessor.amountParam, value);
    xyPad->setValues (xyPad->getXValue(), value);
    updateValueLabels();
}

void TorvaneEditor::rateChanged (float position)
{
    // The knob holds a position; the table and the host hold the rate it stands for.
    writeSlot (audioProcessor, ParamSlot::rate, audioProcessor.rateParam, ParameterLaws::rateFromPosition (position));
    xyPad->setValues (position, xyPad->getYValue());
    updateValueLabels();
}

void TorvaneEditor::crushChanged (float value)
{
    writeSlot (audioProcessor, ParamSlot::crush, audioProcessor.crushParam, value);
    updateValueLabels();
}

void TorvaneEditor::pitchChanged (float value)
{
    writeSlot (audioProcessor, ParamSlot::pitch, audioProcessor.pitchParam, value);
    updateValueLabels();
}

void TorvaneEditor::bandFreqChanged (int band, float value)
{
    audioProcessor.setParameterValue (ParamSlot::sfreq1 + band, value);
    updateValueLabels();
}

void TorvaneEditor::bandWidthChanged (int band, float value)
{
    audioProcessor.setParameterValue (ParamSlot::swid1 + band, value);
    updateValueLabels();
}

void TorvaneEditor::filterKnobChanged (int slot, float value)
{
    writeSlot (audioProcessor, slot, audioProcessor.slotParams[(size_t) slot], value);
    updateValueLabels();
}

void TorvaneEditor::masterChanged (float value)
{
    writeSlot (audioProcessor, ParamSlot::gain, audioProcessor.gainParam, value);
    updateValueLabels();
}

void TorvaneEditor::dryWetChanged (float value)
{
    writeSlot (audioProcessor, ParamSlot::drywet, audioProcessor.dryWetParam, value);
}

void TorvaneEditor::grainPanKnobChanged (int slot, float value)
{
    writeSlot (audioProcessor, slot, audioProcessor.slotParams[(size_t) slot], value);
}

void TorvaneEditor::filterToggleClicked()
{
    // Slot 33 has no host parameter: the engine reads the slot itself and the saved state keeps it.
    const bool on = filterToggle->getToggleState();
    filterToggle->setButtonText (on ? "FILTER ON" : "FILTER OFF");
    audioProcessor.paramValues[(size_t) ParamSlot::filterOn].store (on ? 1.0f : 0.0f, std::memory_order_relaxed);
}

void TorvaneEditor::xyPadChanged (float x, float y)
{
    writeSlot (audioProcessor, ParamSlot::rate, audioProcessor.rateParam, ParameterLaws::rateFromPosition (x));
    writeSlot (audioProcessor, ParamSlot::amount, audioProcessor.amountParam, y);

    // The knobs' own callbacks write the same values again, which the parameters ignore, and put
    // the pad where it already stands.
    rateKnob->setValue (x);
    amountKnob->setValue (y);
    updateValueLabels();
}

void TorvaneEditor::xyPadReleased()
{
    // The knobs' callbacks settle the pad with them, inside the pad's gestures.
    rateKnob->settle();
    amountKnob->settle();

    gestures.end (audioProcessor.rateParam);
    gestures.end (audioProcessor.amountParam);
}

void TorvaneEditor::modeButtonClicked (int index)
{
    const bool on = modeButtons[(size_t) index]->getToggleState();
    gestures.around (movedBy ({}, audioProcessor.modeParam, index), [&] { assignMode (audioProcessor, index); });

    if (on)
    {
        // The buttons form no radio group; this keeps at most one lit, without running the
        // others' callbacks.
        for (size_t other = 0; other < modeButtons.size(); ++other)
            if ((int) other != index)
                modeButtons[other]->setToggleState (false, juce::dontSendNotification);

        // Latch first, so the event that the trigger starts already belongs to the held engine.
        audioProcessor.modeLatched.store (true);
        audioProcessor.triggerRequested.store (true);
    }
    else
    {
        audioProcessor.modeLatched.store (false);
    }
}

void TorvaneEditor::freezeReverseClicked (int index)
{
    const bool on = freezeReverseButtons[(size_t) index]->getToggleState();
    auto* parameter = index == 0 ? audioProcessor.freezeParam : audioProcessor.reverseParam;

    std::vector<juce::AudioProcessorParameter*> moved;
    if (parameter != nullptr && ParameterLaws::switchAssignmentChanges (*parameter, on))
        moved.push_back (parameter);

    gestures.around (moved, [&] { audioProcessor.setParameterValue (ParamSlot::freeze + index, on ? 1.0f : 0.0f); });
}

void TorvaneEditor::tempoSyncChanged (int division)
{
    audioProcessor.syncDivision.store (division);

    // Dimmed, not disabled: the knob still works, the tempo just overrides it while synced.
    rateKnob->setAlpha (division >= 0 ? 0.45f : 1.0f);
}

void TorvaneEditor::randomize()
{
    // A fresh, clock-seeded generator per click; the processor's own generator belongs to the
    // audio thread.
    juce::Random generator;
    const auto amount = generator.nextFloat();
    const auto position = generator.nextFloat();
    const auto rate = ParameterLaws::rateFromPosition (position);
    const auto crush = generator.nextFloat() * 0.7f;
    const auto pitch = generator.nextFloat() * 24.0f - 12.0f;
    const auto engine = (int) (generator.nextFloat() * 6.0f);

    gestures.around (movedBy ({ { audioProcessor.amountParam, amount }, { audioProcessor.rateParam, rate },
                               { audioProcessor.crushParam, crush }, { audioProcessor.pitchParam, pitch } },
                             audioProcessor.modeParam, engine),
                     [&]
                     {
                         writeSlot (audioProcessor, ParamSlot::amount, audioProcessor.amountParam, amount);
                         writeSlot (audioProcessor, ParamSlot::rate, audioProcessor.rateParam, rate);
                         writeSlot (audioProcessor, ParamSlot::crush, audioProcessor.crushParam, crush);
                         writeSlot (audioProcessor, ParamSlot::pitch, audioProcessor.pitchParam, pitch);
                         assignMode (audioProcessor, engine);

                         amountKnob->setValue (amount);
                         rateKnob->setValue (position);
                         crushKnob->setValue (crush);
                         pitchKnob->setValue (pitch);
                     });

    xyPad->setValues (position, amount);

    // Lit without latching: unless an engine is already held, the timer darkens it at its next
    // tick.
    for (auto& button : modeButtons)
        button->setToggleState (false, juce::dontSendNotification);
    modeButtons[(size_t) engine]->setToggleState (true, juce::dontSendNotification);

    updateValueLabels();
}

void TorvaneEditor::attachGestureHooks (RotaryKnob& knob, juce::AudioProcessorParameter* parameter)
{
    knob.onDragStart = [this, parameter] { gestures.begin (parameter); };
    knob.onDragEnd = [this, parameter] { gestures.end (parameter); };
}

//==============================================================================
juce::String TorvaneEditor::rateText (float position)
{
    const auto rate = ParameterLaws::rateFromPosition (position);

    if (rate < 1.0f)
        return fixed (rate, 2) + " Hz";

    if (rate < 10.0f)
        return fixed (rate, 1) + " Hz";

    return juce::String ((int) rate) + " Hz";
}

float TorvaneEditor::positionFromRate (float rate)
{
    return ParameterLaws::positionFromRate (rate);
}

void TorvaneEditor::updateValueLabels()
{
    // The timer calls this on every tick, and formatting nineteen numbers is most of what an idle
    // tick costs; knobs that have not moved give the texts already shown.
    const std::array<float, numReadouts> sources {
        amountKnob->getValue(), rateKnob->getValue(), crushKnob->getValue(), pitchKnob->getValue(),
        bandFreqKnobs[0]->getValue(), bandWidthKnobs[0]->getValue(), bandFreqKnobs[1]->getValue(), bandWidthKnobs[1]->getValue(),
        bandFreqKnobs[2]->getValue(), bandWidthKnobs[2]->getValue(), bandFreqKnobs[3]->getValue(), bandWidthKnobs[3]->getValue(),
        cutoffKnob->getValue(), resonanceKnob->getValue(), lfoRateKnob->getValue(), lfoDepthKnob->getValue(),
        filterModeKnob->getValue(), masterKnob->getValue(), envFollowKnob->getValue()
    };

    if (sources == readoutSources)
        return;

    readoutSources = sources;

    // Readouts follow the knobs, not the table, so they change with a drag before the next block.
    const auto setText = [this] (int index, const juce::String& text)
    {
        valueLabels[(size_t) index]->setText (text, juce::dontSendNotification);
    };

    setText (0, "Intensity: " + general (amountKnob->getValue() * 100.0f) + "%");
    setText (1, "Speed: " + rateText (rateKnob->getValue()));
    setText (2, "Crush: " + general (crushKnob->getValue() * 100.0f) + "%");
    setText (3, "Pitch: " + fixed (pitchKnob->getValue(), 1) + " st");

    for (int band = 0; band < 4; ++band)
    {
        const juce::String name (readoutBandNames[(size_t) band]);
        setText (4 + 2 * band, name + " F: " + frequencyText (bandFreqKnobs[(size_t) band]->getValue()));
        setText (5 + 2 * band, name + " W: " + fixed (bandWidthKnobs[(size_t) band]->getValue(), 2));
    }

    setText (12, "Cutoff: " + frequencyText (cutoffKnob->getValue()));
    setText (13, "Res: " + fixed (resonanceKnob->getValue(), 2));
    setText (14, "LFO: " + fixed (lfoRateKnob->getValue(), 2) + " Hz");
    setText (15, "Depth: " + general (lfoDepthKnob->getValue() * 100.0f) + "%");
    setText (16, "Mode: " + filterModeText (filterModeKnob->getValue()));
    setText (17, "Master: " + fixed (masterKnob->getValue(), 1) + " dB");
    setText (18, "Env: " + general (envFollowKnob->getValue() * 100.0f) + "%");
}

std::array<std::pair<RotaryKnob*, int>, 28> TorvaneEditor::knobSlots() const
{
    return { { { amountKnob.get(), ParamSlot::amount }, { rateKnob.get(), ParamSlot::rate },
               { crushKnob.get(), ParamSlot::crush }, { pitchKnob.get(), ParamSlot::pitch },
               { bandFreqKnobs[0].get(), ParamSlot::sfreq1 }, { bandWidthKnobs[0].get(), ParamSlot::swid1 },
               { bandFreqKnobs[1].get(), ParamSlot::sfreq2 }, { bandWidthKnobs[1].get(), ParamSlot::swid2 },
               { bandFreqKnobs[2].get(), ParamSlot::sfreq3 }, { bandWidthKnobs[2].get(), ParamSlot::swid3 },
               { bandFreqKnobs[3].get(), ParamSlot::sfreq4 }, { bandWidthKnobs[3].get(), ParamSlot::swid4 },
               { cutoffKnob.get(), ParamSlot::mfreq }, { resonanceKnob.get(), ParamSlot::mres },
               { lfoRateKnob.get(), ParamSlot::mlfo }, { lfoDepthKnob.get(), ParamSlot::mdepth },
               { filterModeKnob.get(), ParamSlot::mtype }, { envFollowKnob.get(), ParamSlot::menv },
               { masterKnob.get(), ParamSlot::gain }, { dryWetKnob.get(), ParamSlot::drywet },
               { grainMixKnob.get(), ParamSlot::gmix }, { grainTimeKnob.get(), ParamSlot::gtime },
               { grainFeedbackKnob.get(), ParamSlot::gfb }, { grainPitchKnob.get(), ParamSlot::gpitch },
               { grainSprayKnob.get(), ParamSlot::gspray }, { panKnob.get(), ParamSlot::pan },
               { autoPanRateKnob.get(), ParamSlot::panrate }, { autoPanDepthKnob.get(), ParamSlot::pandep } } };
}

void TorvaneEditor::attachLegalValues()
{
    // A knob let go, or turned by the wheel, lands on its parameter's step: the value the engine
    // takes from the next block on.
    for (const auto& [knob, slot] : knobSlots())
    {
        const auto* parameter = floatParameterOfSlot (audioProcessor, slot);
        knob->snapToLegalValue = [slot = slot, parameter] (float value)
        {
            return knobValueOfTable (slot, steppedBy (parameter, tableValueOfKnob (slot, value)));
        };
    }
}

void TorvaneEditor::timerCallback()
{
    // Silent setters only: following the processor must never reach back into the host.
    // The controls show what the next block plays, not the slot as it stands: a writer leaves its
    // raw value in the slot until a block takes the parameter's step, and with no audio running
    // no block ever comes.
    const auto slot = [this] (int index) { return audioProcessor.nextBlockValue (index); };

    // Let go, a knob shows what the engine uses. Under the hand it keeps the hand's own value
    // while the engine holds only that value's step, so a drag goes on from where the hand is;
    // anything else there (the host, MIDI, a restored state, the tempo) moves it even then.
    // The pad drives AMOUNT and RATE, so holding it holds them.
    const bool padHeld = xyPad->isHeld();

    for (const auto& [knob, index] : knobSlots())
    {
        const auto playing = slot (index);
        const auto own = tableValueOfKnob (index, knob->getValue());
        const bool held = knob->isHeld() || (padHeld && (index == ParamSlot::amount || index == ParamSlot::rate));

        // A value exactly what the knob wrote is what the knob shows already; taking it back
        // through the rate law could only move RATE by a rounding error.
        if (playing == own || (held && playing == steppedBy (floatParameterOfSlot (audioProcessor, index), own)))
            continue;

        knob->setValueSilently (knobValueOfTable (index, playing));
    }

    // Only a held engine shows as lit.
    const auto engine = engineOfSlot (slot (ParamSlot::mode));
    const bool latched = audioProcessor.modeLatched.load();
    for (size_t i = 0; i < modeButtons.size(); ++i)
        modeButtons[i]->setToggleState (latched && (int) i == engine, juce::dontSendNotification);

    freezeReverseButtons[0]->setToggleState (slot (ParamSlot::freeze) > 0.5f, juce::dontSendNotification);
    freezeReverseButtons[1]->setToggleState (slot (ParamSlot::reverse) > 0.5f, juce::dontSendNotification);

    // The pad's x is the RATE knob's position and its y the amount, so it shows what they show.
    xyPad->setValues (rateKnob->getValue(), amountKnob->getValue());
    updateValueLabels();
}

//==============================================================================
bool TorvaneEditor::isInterestedInFileDrag (const juce::StringArray&)
{
    return true;
}

void TorvaneEditor::fileDragEnter (const juce::StringArray&, int, int)
{
    fileDragHover = true;
    repaint();
}

void TorvaneEditor::fileDragExit (const juce::StringArray&)
{
    fileDragHover = false;
    repaint();
}

void TorvaneEditor::filesDropped (const juce::StringArray& files, int, int)
{
    fileDragHover = false;
    repaint();

    if (files.isEmpty())
        return;

    // Decodes the whole file here, on the message thread; the audio thread keeps the old sample
    // until the loader swaps the new one in.
    const auto error = audioProcessor.loadSample (juce::File (files[0]));

    if (error.isNotEmpty())
        showMessageBox (loadErrorBox (error));
}
