#pragma once

#include "TorvaneProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

/** A prepared processor plus the few calls the engine tests repeat. The processor is an object of
    several megabytes, so it lives on the heap, as in a host. */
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

/** Every stage of the chain switched on, away from its neutral setting. */
inline void everyStageOn (ProcessorHarness& h)
{
    h.set (ParamSlot::crush, 0.5f);
    h.set (ParamSlot::pitch, 7.0f);
    h.set (ParamSlot::filterOn, 1.0f);
    h.set (ParamSlot::mdepth, 0.5f);
    h.set (ParamSlot::mlfo, 2.0f);
    h.set (ParamSlot::menv, 0.5f);
    h.set (ParamSlot::swid1, 0.2f);
    h.set (ParamSlot::swid2, 0.8f);
    h.set (ParamSlot::swid3, 0.3f);
    h.set (ParamSlot::swid4, 0.9f);
    h.set (ParamSlot::gmix, 0.5f);
    h.set (ParamSlot::gpitch, -5.0f);
    h.set (ParamSlot::pan, 0.2f);
    h.set (ParamSlot::pandep, 0.5f);
    h.set (ParamSlot::panrate, 1.0f);
    h.set (ParamSlot::drywet, 0.5f);
    h.set (ParamSlot::amount, 0.8f);
}

/** The plain value of the host parameter behind a slot, NAN when the slot has none. */
inline float parameterValue (TorvaneProcessor& p, int slot)
{
    switch (slot)
    {
        case ParamSlot::amount:  return p.amountParam->get();
        case ParamSlot::rate:    return p.rateParam->get();
        case ParamSlot::crush:   return p.crushParam->get();
        case ParamSlot::pitch:   return p.pitchParam->get();
        case ParamSlot::drywet:  return p.dryWetParam->get();
        case ParamSlot::gain:    return p.gainParam->get();
        case ParamSlot::mode:    return (float) p.modeParam->get();
        case ParamSlot::freeze:  return p.freezeParam->get() ? 1.0f : 0.0f;
        case ParamSlot::reverse: return p.reverseParam->get() ? 1.0f : 0.0f;
        default:
            if (auto* parameter = p.slotParams[(size_t) slot])
                return parameter->get();
            return NAN;
    }
}

/** Fills every channel with noise between -level and level. */
inline void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float level = 0.5f)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* data = buffer.getWritePointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            data[i] = (random.nextFloat() * 2.0f - 1.0f) * level;
    }
}

inline void fillNoise (juce::AudioBuffer<float>& buffer, int seed, float level = 0.5f)
{
    juce::Random random (seed);
    fillNoise (buffer, random, level);
}

/** The first `channels` channels of two buffers hold the same samples, bit for bit. */
inline ::testing::AssertionResult sameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channels = 2)
{
    if (a.getNumSamples() != b.getNumSamples())
        return ::testing::AssertionFailure() << "lengths " << a.getNumSamples() << " and " << b.getNumSamples();

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return ::testing::AssertionFailure() << "channel " << c << " sample " << i << ": "
                                                     << a.getSample (c, i) << " vs " << b.getSample (c, i);
    return ::testing::AssertionSuccess();
}

/** Both processors turn the same noise block into the same output, bit for bit. */
inline ::testing::AssertionResult sameOutput (ProcessorHarness& a, ProcessorHarness& b, int channels, int samples, int seed)
{
    juce::AudioBuffer<float> bufferA (channels, samples), bufferB (channels, samples);
    fillNoise (bufferA, seed);
    fillNoise (bufferB, seed);
    a.run (bufferA);
    b.run (bufferB);
    return sameAudio (bufferA, bufferB, channels);
}
