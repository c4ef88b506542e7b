#pragma once

#include "TorvaneProcessor.h"

#include <memory>

/** A prepared processor plus the few calls the engine tests repeat. */
struct ProcessorHarness
{
    explicit ProcessorHarness (double rate = 44100.0, int blockSize = 512)
    {
        processor->prepareToPlay (rate, blockSize);
    }

    TorvaneProcessor& operator*() { return *processor; }
    TorvaneProcessor* operator->() { return processor.get(); }

    float slot (int index) const { return processor->paramValues[(size_t) index].load(); }
    void set (int index, float value) { processor->setParameterValue (index, value); }

    void run (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    void run (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) { processor->processBlock (buffer, midi); }

    /** Runs one block of the given length with no channels: only the per-block steps happen. */
    void runEmpty (int numSamples = 0)
    {
        juce::AudioBuffer<float> none (0, numSamples);
        run (none);
    }

    void runEmpty (juce::MidiBuffer& midi)
    {
        juce::AudioBuffer<float> none (0, 0);
        run (none, midi);
    }

    std::unique_ptr<TorvaneProcessor> processor = std::make_unique<TorvaneProcessor>();
};
