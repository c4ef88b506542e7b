#include "ProcessorHarness.h"
#include "TorvaneProcessorTestAccess.h"

#include <gtest/gtest.h>

using Access = TorvaneProcessorTestAccess;

namespace
{
/** Settings under which left and right take different paths through the chain. */
void asymmetricChain (ProcessorHarness& h)
{
    h.set (ParamSlot::swid1, 0.9f);
    h.set (ParamSlot::swid3, 0.1f);
    h.set (ParamSlot::filterOn, 1.0f);
    h.set (ParamSlot::mfreq, 1200.0f);
    h.set (ParamSlot::pandep, 0.6f);
    h.set (ParamSlot::panrate, 2.0f);
    h.set (ParamSlot::crush, 0.3f);
}
} // namespace

TEST (ChannelLayout, ExtraChannelsAreClearedAndTheFirstTwoRunAsStereo)
{
    ProcessorHarness four, two;
    asymmetricChain (four);
    asymmetricChain (two);

    juce::AudioBuffer<float> wide (4, 256), stereo (2, 256);
    for (int block = 0; block < 4; ++block)
    {
        fillNoise (wide, block);
        for (int c = 0; c < 2; ++c)
            stereo.copyFrom (c, 0, wide, c, 0, 256);

        four.run (wide);
        two.run (stereo);

        EXPECT_TRUE (sameAudio (wide, stereo)) << "block " << block;
        EXPECT_EQ (wide.getMagnitude (2, 0, 256), 0.0f);
        EXPECT_EQ (wide.getMagnitude (3, 0, 256), 0.0f);
    }
}

TEST (ChannelLayout, MonoRunsTheLeftPathWithoutTheWidthStage)
{
    // Widths only act on the side signal, which a mono buffer does not have.
    ProcessorHarness widened, plain;
    for (int band = 0; band < 4; ++band)
        widened.set (ParamSlot::swid1 + band, 1.0f);

    EXPECT_TRUE (sameOutput (widened, plain, 1, 300, 7));
}

TEST (ChannelLayout, NoChannelsStillRunsThePerBlockSteps)
{
    ProcessorHarness harness;
    harness.set (ParamSlot::mlfo, 5.0f);
    harness.set (ParamSlot::pandep, 1.0f);
    harness.set (ParamSlot::panrate, 5.0f);
    harness->triggerRequested = true;

    juce::AudioBuffer<float> none (0, 441);
    harness.run (none);

    EXPECT_NEAR (Access::filterLfoPhase (*harness), 441.0f * 5.0f / 44100.0f, 1.0e-6f);
    EXPECT_EQ (Access::panLfoPhase (*harness), 0.0f); // a per-sample stage: no samples, no movement
    EXPECT_FALSE (harness->triggerRequested.load());
}

TEST (ChannelLayout, EmptyBlocksLeaveTheAudioAlone)
{
    ProcessorHarness harness;
    asymmetricChain (harness);
    juce::AudioBuffer<float> empty (2, 0);
    harness.run (empty);

    // The next real block matches a processor that never saw the empty one.
    ProcessorHarness reference;
    asymmetricChain (reference);
    EXPECT_TRUE (sameOutput (harness, reference, 2, 128, 3));
}
