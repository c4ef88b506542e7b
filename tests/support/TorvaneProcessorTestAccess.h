#pragma once

#include "TorvaneProcessor.h"

/** The tests' window on TorvaneProcessor's private members. */
struct TorvaneProcessorTestAccess
{
    static juce::String& apiKey (TorvaneProcessor& p) { return p.apiKey; }
    static juce::AudioFormatManager& formatManager (TorvaneProcessor& p) { return p.formatManager; }
    static juce::AudioBuffer<float>& sampleBuffer (TorvaneProcessor& p) { return p.sampleBuffer; }
    static juce::SpinLock& sampleLock (TorvaneProcessor& p) { return p.sampleLock; }
    static double& samplePosition (TorvaneProcessor& p) { return p.samplePosition; }
    static double& sampleFileRate (TorvaneProcessor& p) { return p.sampleFileRate; }
    static std::atomic<bool>& samplePlaying (TorvaneProcessor& p) { return p.samplePlaying; }
    static std::atomic<bool>& sampleLoaded (TorvaneProcessor& p) { return p.sampleLoaded; }
};
