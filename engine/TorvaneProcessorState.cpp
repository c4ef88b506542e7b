// Saved state of TorvaneProcessor.
#include "TorvaneProcessor.h"

void TorvaneProcessor::getStateInformation (juce::MemoryBlock&) {}

void TorvaneProcessor::setStateInformation (const void*, int) {}
