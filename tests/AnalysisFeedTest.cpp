/*
 * Feeds samples one at a time into the processor's analysis path through the test-access hook and
 * checks what the editor reads back: the spectrumReady flag, the per-bin spectrumLevels and the
 * 512-sample scope ring. Each test gets its own processor. push and pushSine write samples,
 * takeReady consumes the flag so the next frame can be told apart, and level reads one bin.
 * Expected levels come from levelsOfTheWholeFrame, which windows and transforms a whole
 * 1024-sample frame afresh. The processor's incremental, table-driven analysis must match that
 * computation bit for bit.
 */
#include "AllocationCounter.h"
#include "ProcessorHarness.h"
#include "SpectrumLevels.h"
#include "TorvaneProcessor.h"
#include "TorvaneProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using Access = TorvaneProcessorTestAccess;

class AnalysisFeed : public ::testing::Test
{
protected:
    // Each call feeds both the frame being collected for the transform and the scope ring, so
    // count is in samples and every 1024th sample completes a frame.
    void push (float value, int count = 1)
    {
        for (int i = 0; i < count; ++i)
            Access::pushAnalysisSample (*processor, value);
    }

    // The sine restarts at phase 0 on each call; at 0.3 rad per sample its energy lands around bin
    // 49.
    void pushSine (int count)
    {
        for (int i = 0; i < count; ++i)
            Access::pushAnalysisSample (*processor, 0.5f * std::sin ((float) i * 0.3f));
    }

    // Exchanging rather than loading clears the flag, so a later true means a frame was analysed
    // after this call, not an older one still pending.
    bool takeReady() { return processor->spectrumReady.exchange (false, std::memory_order_acquire); }
    float level (int bin) const { return processor->spectrumLevels[(size_t) bin].load(); }

    // No prepareToPlay is called before the pushes, so the analysis state is the one the
    // constructor leaves.
    std::unique_ptr<TorvaneProcessor> processor = std::make_unique<TorvaneProcessor>();
};

using Frame = std::array<float, 2 * TorvaneProcessor::fftSize>;

/** The levels of the frame of raw samples given, windowed by the cosine evaluated afresh and
    transformed whole. */
std::array<float, TorvaneProcessor::spectrumSize> levelsOfTheWholeFrame (Frame frame)
{
    // A Hann window with period 1023, so samples 0 and 1023 both weigh 0 and the weights sum to
    // 511.5. It is computed here per sample, not taken from the processor's table.
    for (int j = 0; j < TorvaneProcessor::fftSize; ++j)
        frame[(size_t) j] *= (1.0f - std::cos ((float) j * 6.2831855f / 1023.0f)) * 0.5f;
    // The transform works in place over the whole 2 * fftSize buffer; only the first spectrumSize
    // entries, the magnitudes, are read afterwards.
    RealFft (TorvaneProcessor::fftOrder).performFrequencyOnlyForwardTransform (frame.data());
    std::array<float, TorvaneProcessor::spectrumSize> levels {};
    SpectrumLevels::fromMagnitudes (frame.data(), levels.data(), TorvaneProcessor::spectrumSize);
    return levels;
}
} // namespace

TEST_F (AnalysisFeed, FrameIsAnalysedOnItsLastSample)
{
    // 1023 samples leave the frame one short, so the flag stays clear; the 1024th completes it and
    // the frame index restarts at 0.
    push (0.25f, 1023);
    EXPECT_FALSE (processor->spectrumReady.load());
    push (0.25f);
    EXPECT_TRUE (processor->spectrumReady.load());
    EXPECT_EQ (Access::fftFifoIndex (*processor), 0);
}

TEST_F (AnalysisFeed, SilentFrameGivesZeroLevelsAndStillSetsTheFlag)
{
    // The sine frame comes first so that the zeros checked below cannot be levels that were simply
    // never written.
    pushSine (1024);
    ASSERT_TRUE (takeReady());
    ASSERT_GT (level (49), 0.5f); // the sine's bin: 0.3 rad per sample is bin 48.9

    // A silent frame has zero magnitudes, which the level mapping takes to its floor of 0 rather
    // than a logarithm of zero.
    push (0.0f, 1024);

    EXPECT_TRUE (takeReady());
    for (int bin = 0; bin < TorvaneProcessor::spectrumSize; ++bin)
        ASSERT_EQ (level (bin), 0.0f) << bin;
}

struct ConstantFrameCase
{
    float value;
    float binZeroLevel;
};

TEST_F (AnalysisFeed, ConstantFrameLevelsBinZeroByTheWindowSum)
{
    // The window sums to 511.5: a frame of 1.0 reads -6.03 dB, one of 4.0 passes 0 dB and clips.
    for (const auto& c : { ConstantFrameCase { 1.0f, 0.9246f }, ConstantFrameCase { 4.0f, 1.0f } })
    {
        SCOPED_TRACE (c.value);
        // Both cases run on the same processor; each pushes exactly 1024 samples, so every case
        // fills one whole frame.
        push (c.value, 1024);
        ASSERT_TRUE (takeReady());
        // For 1.0: bin 0 holds 511.5, times 1/1024 is 0.4995, which is -6.03 dB, and (-6.03 + 80)
        // / 80 = 0.9246. For 4.0 the same steps give about +6 dB, which maps above 1 and is
        // clipped.
        EXPECT_NEAR (level (0), c.binZeroLevel, 1.0e-4f);
        // A constant has no energy near the top bin, so the level there sits at the -80 dB floor,
        // which reads 0.
        EXPECT_EQ (level (TorvaneProcessor::spectrumSize - 1), 0.0f);
    }
}

TEST_F (AnalysisFeed, ScopeRingHoldsTheLast512SamplesOldestAtTheWriteIndex)
{
    constexpr int pushed = 700;
    for (int i = 0; i < pushed; ++i)
        push ((float) i);

    const auto writePos = Access::scopeWritePos (*processor);
    // With 700 pushes the write index is 700 % 512 = 188. Slot 188 holds sample 188, the oldest
    // kept, and slot 187 holds 699, the newest.
    EXPECT_EQ (writePos, pushed % 512);

    for (int j = 0; j < 512; ++j)
        ASSERT_EQ (processor->scopeBuffer[(size_t) ((writePos + j) & 511)].load(), (float) (pushed - 512 + j)) << j;
}

TEST_F (AnalysisFeed, PrepareMidFrameDropsThePartialFrameButKeepsTheLastLevels)
{
    push (1.0f, 1024);
    ASSERT_TRUE (takeReady());
    const auto keptLevel = level (0);

    // These 500 samples start a frame that the restart must discard. If they still counted, the
    // 1023 pushed afterwards would complete a frame. Until the 1024th sample, the levels stay
    // those of the last full frame.
    push (0.0f, 500);
    processor->prepareToPlay (48000.0, 512);

    EXPECT_EQ (level (0), keptLevel);
    push (0.0f, 1023);
    EXPECT_FALSE (takeReady()) << "the samples from before the restart were counted";
    EXPECT_EQ (level (0), keptLevel);

    push (0.0f);
    EXPECT_TRUE (takeReady());
    EXPECT_EQ (level (0), 0.0f);
}

TEST_F (AnalysisFeed, LevelsAreExactlyThoseOfTheWindowEvaluatedPerFrame)
{
    // The frame's window is a table; every level must still be the float that the cosine
    // evaluated afresh for the frame gives.
    juce::Random random (31);
    Frame frame {};
    for (int j = 0; j < TorvaneProcessor::fftSize; ++j)
    {
        // Each random sample in [-1, 1) is pushed as it is drawn, so the processor's frame is
        // exactly this copy.
        frame[(size_t) j] = random.nextFloat() * 2.0f - 1.0f;
        push (frame[(size_t) j]);
    }
    ASSERT_TRUE (takeReady());

    const auto levels = levelsOfTheWholeFrame (frame);
    for (int k = 0; k < TorvaneProcessor::spectrumSize; ++k)
        ASSERT_EQ (level (k), levels[(size_t) k]) << k;
}

TEST (AnalysisFeedInBlocks, LevelsAreExactlyThoseOfEachFrameTransformedWhole)
{
    // Blocks take the frame's transform forward as its samples arrive; what they leave in the
    // transform between blocks, and between frames, must not change a bit of the levels.
    ProcessorHarness harness (48000.0, 64);
    juce::Random random (12);
    juce::AudioBuffer<float> block (2, 64);
    // Three frames in a row, so anything one frame leaves in the transform would show in the next.
    for (int frameIndex = 0; frameIndex < 3; ++frameIndex)
    {
        SCOPED_TRACE (frameIndex);
        for (int b = 0; b < TorvaneProcessor::fftSize / 64; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 64; ++i)
                    block.setSample (ch, i, random.nextFloat() - 0.5f);
            harness.run (block);
        }
        ASSERT_TRUE (harness->spectrumReady.exchange (false)) << "frames end with a 64-sample block";

        Frame frame {};
        // The frame is read back from the processor's buffer rather than rebuilt from the blocks.
        // The expected levels therefore do not depend on how the two channels become one analysis
        // sample.
        for (int j = 0; j < TorvaneProcessor::fftSize; ++j)
            frame[(size_t) j] = Access::fftFifo (*harness, j);
        const auto levels = levelsOfTheWholeFrame (frame);
        for (int k = 0; k < TorvaneProcessor::spectrumSize; ++k)
            ASSERT_EQ (harness->spectrumLevels[(size_t) k].load(), levels[(size_t) k]) << k;
    }
}

TEST_F (AnalysisFeed, LevelsAreJucesTransformsUpToFloatRounding)
{
    // The frame used to go through juce::dsp::FFT; the display must not be able to tell.
    juce::Random random (8);
    for (const auto* what : { "noise", "sine over noise" })
    {
        SCOPED_TRACE (what);
        std::array<float, 2 * TorvaneProcessor::fftSize> frame {};
        for (int j = 0; j < TorvaneProcessor::fftSize; ++j)
        {
            // The first case is noise at 0.5. The second is a 0.7 sine at 0.05 rad per sample over
            // noise at 0.001, which exercises bins far below the peak.
            frame[(size_t) j] = (random.nextFloat() * 2.0f - 1.0f) * (what[0] == 'n' ? 0.5f : 0.001f)
                              + (what[0] == 'n' ? 0.0f : 0.7f * std::sin ((float) j * 0.05f));
            push (frame[(size_t) j]);
        }
        ASSERT_TRUE (takeReady());

        for (int j = 0; j < TorvaneProcessor::fftSize; ++j)
            frame[(size_t) j] *= (1.0f - std::cos ((float) j * 6.2831855f / 1023.0f)) * 0.5f;
        juce::dsp::FFT (TorvaneProcessor::fftOrder).performFrequencyOnlyForwardTransform (frame.data());

        for (int k = 0; k < TorvaneProcessor::spectrumSize; ++k)
        {
            // The reference mapping scales by 1/1024 (2^-10), clamps at -80 dB and maps -80..0 dB
            // onto 0..1. For example, a magnitude of 0.1 is -20 dB, which reads 0.75. The 2e-5
            // tolerance allows for the two transforms rounding differently.
            const auto magnitude = frame[(size_t) k] * 0.0009765625f;
            const auto dB = magnitude > 0.0f ? std::max (-80.0f, 20.0f * std::log10 (magnitude)) : -80.0f;
            ASSERT_NEAR (level (k), juce::jlimit (0.0f, 1.0f, (dB + 80.0f) / 80.0f), 2.0e-5f) << k;
        }
    }
}

TEST_F (AnalysisFeed, FrameAnalysisAllocatesNothing)
{
    // These samples are pushed before the counter exists, so any setup on first use is not
    // counted. The 2048 counted samples then complete two frames, at the 1024th and the 2048th.
    pushSine (100);

    AllocationCounter counter;
    pushSine (2 * TorvaneProcessor::fftSize);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_TRUE (takeReady());
}
