#include "TorvaneEditor.h"

#include "TorvaneProcessor.h"

// What the controls do to the processor, the timer that follows it back, and the file drop.
// Placeholders until that behaviour lands: the editor opens and lays out, and changes nothing.

void TorvaneEditor::amountChanged (float) {}
void TorvaneEditor::rateChanged (float) {}
void TorvaneEditor::crushChanged (float) {}
void TorvaneEditor::pitchChanged (float) {}
void TorvaneEditor::bandFreqChanged (int, float) {}
void TorvaneEditor::bandWidthChanged (int, float) {}
void TorvaneEditor::filterKnobChanged (int, float) {}
void TorvaneEditor::masterChanged (float) {}
void TorvaneEditor::dryWetChanged (float) {}
void TorvaneEditor::grainPanKnobChanged (int, float) {}
void TorvaneEditor::filterToggleClicked() {}
void TorvaneEditor::xyPadChanged (float, float) {}
void TorvaneEditor::modeButtonClicked (int) {}
void TorvaneEditor::freezeReverseClicked (int) {}
void TorvaneEditor::tempoSyncChanged (int) {}
void TorvaneEditor::randomize() {}

void TorvaneEditor::attachGestureHooks (RotaryKnob&, juce::AudioProcessorParameter*) {}

void TorvaneEditor::updateValueLabels() {}

juce::String TorvaneEditor::rateText (float) { return {}; }
float TorvaneEditor::positionFromRate (float) { return 0.0f; }

void TorvaneEditor::timerCallback() {}

bool TorvaneEditor::isInterestedInFileDrag (const juce::StringArray&) { return false; }
void TorvaneEditor::fileDragEnter (const juce::StringArray&, int, int) {}
void TorvaneEditor::fileDragExit (const juce::StringArray&) {}
void TorvaneEditor::filesDropped (const juce::StringArray&, int, int) {}
