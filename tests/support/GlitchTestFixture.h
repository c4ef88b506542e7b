#pragma once

#include "TorvaneProcessor.h"
#include "TorvaneProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/** A prepared processor at 44100 Hz whose effect chain, at its defaults, hands the glitch output
    through unchanged, fed with inputs whose every sum stays exact in single precision. */
class GlitchFixture : public ::testing::Test
{
protected:
    using Access = TorvaneProcessorTestAccess;
    using Input = std::function<float (int64_t)>;

    static constexpr double sampleRate = 44100.0;
    static constexpr float sr = 44100.0f;

    struct Output
    {
        std::vector<float> left, right;
    };

    /** Reports one fixed tempo, so that tempo sync can push the rate beyond the rate control. */
    struct FixedTempo : juce::AudioPlayHead
    {
        double bpm = 120.0;
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            return info;
        }
    };

    std::unique_ptr<TorvaneProcessor> processor = std::make_unique<TorvaneProcessor>();
    TorvaneProcessor& p = *processor;
    FixedTempo tempo;
    int64_t clock = 0; // index of the next input sample

    void SetUp() override { p.prepareToPlay (sampleRate, 512); }

    void set (int slot, float value) { p.setParameterValue (slot, value); }
    void seed (int64_t value) { Access::random (p).setSeed (value); }
    void request() { p.triggerRequested.store (true); }

    /** A synced rate of bpm / 60 * 8, beyond the rate control's range. */
    void syncRate (double bpm)
    {
        tempo.bpm = bpm;
        p.setPlayHead (&tempo);
        p.syncDivision.store (4);
    }

    /** Unique, exactly representable values: input n is (n + 1) / 2^20, so a sample of the
        output names the input sample it came from. The right side is the negated left. */
    static float ramp (int64_t n) { return (float) (n + 1) * 0x1p-20f; }
    static int64_t rampIndex (float value) { return (int64_t) (value * 0x1p20f) - 1; }
    static Input constant (float value) { return [value] (int64_t) { return value; }; }

    /** Feeds numSamples of input (left = input, right = -input) in blocks of blockSize. */
    Output run (int64_t numSamples, const Input& input = ramp, int blockSize = 512)
    {
        Output out;
        out.left.reserve ((size_t) numSamples);
        out.right.reserve ((size_t) numSamples);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int64_t done = 0; done < numSamples;)
        {
            const auto n = (int) std::min<int64_t> (blockSize, numSamples - done);
            buffer.setSize (2, n, false, false, true);
            for (int i = 0; i < n; ++i)
            {
                buffer.setSample (0, i, input (clock + i));
                buffer.setSample (1, i, -input (clock + i));
            }
            p.processBlock (buffer, midi);
            for (int i = 0; i < n; ++i)
            {
                out.left.push_back (buffer.getSample (0, i));
                out.right.push_back (buffer.getSample (1, i));
            }
            clock += n;
            done += n;
        }
        return out;
    }

    /** A block without samples: the per-block steps run, a request starts its event. */
    void emptyBlock (const juce::MidiBuffer& midi = {})
    {
        juce::AudioBuffer<float> buffer (2, 0);
        auto copy = midi;
        p.processBlock (buffer, copy);
    }
};
