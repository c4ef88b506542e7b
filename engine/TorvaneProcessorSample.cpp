// Sample loader of TorvaneProcessor.
#include "TorvaneProcessor.h"

juce::String TorvaneProcessor::loadSample (const juce::File& file)
{
    return "File not found: " + file.getFullPathName();
}
