#include "TorvaneProcessor.h"
#include "TorvaneProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace
{
using Access = TorvaneProcessorTestAccess;

constexpr int blockSize = 64;

/** Channel c, frame i of a test signal: distinct per channel, never zero. */
float testSignal (int c, int i)
{
    return 0.1f * (float) (c + 1) + 0.0005f * (float) (i % 100);
}

/** A reader that reports a given rate and length and delivers 0.25 on every channel, for readers'
    answers that no real file of the basic formats gives. */
class ScriptedReader : public juce::AudioFormatReader
{
public:
    ScriptedReader (juce::InputStream* in, double rate, juce::int64 length)
        : juce::AudioFormatReader (in, "Scripted")
    {
        sampleRate = rate;
        lengthInSamples = length;
        numChannels = 1;
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64, int numSamples) override
    {
        for (int c = 0; c < numDestChannels; ++c)
            if (auto* dest = reinterpret_cast<float*> (destChannels[c]))
                juce::FloatVectorOperations::fill (dest + startOffsetInDestBuffer, 0.25f, numSamples);
        return true;
    }
};

class ScriptedFormat : public juce::AudioFormat
{
public:
    ScriptedFormat (double rateToReport, juce::int64 lengthToReport)
        : juce::AudioFormat ("Scripted", ".scripted"), rate (rateToReport), length (lengthToReport) {}

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return false; }
    bool canDoMono() override { return true; }
    using juce::AudioFormat::createWriterFor;

    juce::AudioFormatReader* createReaderFor (juce::InputStream* in, bool) override
    {
        return new ScriptedReader (in, rate, length);
    }

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

private:
    double rate;
    juce::int64 length;
};

class SampleLoader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("qm-sample-loader-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        ASSERT_TRUE (folder.createDirectory());
        processor = std::make_unique<TorvaneProcessor>();
        processor->prepareToPlay (48000.0, blockSize);
    }

    void TearDown() override { folder.deleteRecursively(); }

    /** Writes frames of testSignal with one of JUCE's writers. */
    juce::File writeFile (juce::AudioFormat&& format, const juce::String& name, int channels, double rate,
                          int frames, int bits)
    {
        const auto file = folder.getChildFile (name);
        auto stream = file.createOutputStream();
        EXPECT_NE (stream, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, (unsigned int) channels, bits, {}, 0));
        EXPECT_NE (writer, nullptr);
        if (writer == nullptr)
            return file;
        stream.release();

        juce::AudioBuffer<float> signal (channels, frames);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                signal.setSample (c, i, testSignal (c, i));
        EXPECT_TRUE (writer->writeFromAudioSampleBuffer (signal, 0, frames));
        return file;
    }

    juce::File writeWav (const juce::String& name, int channels, double rate, int frames)
    {
        return writeFile (juce::WavAudioFormat(), name, channels, rate, frames, 32);
    }

    juce::File writeBytes (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    /** One block of silent stereo input through the processor. */
    juce::AudioBuffer<float> runBlock (int channels = 2)
    {
        juce::AudioBuffer<float> buffer (channels, blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        return buffer;
    }

    void expectSampleState (int channels, int length, double rate, double position)
    {
        EXPECT_EQ (Access::sampleBuffer (*processor).getNumChannels(), channels);
        EXPECT_EQ (Access::sampleBuffer (*processor).getNumSamples(), length);
        EXPECT_EQ (Access::sampleFileRate (*processor), rate);
        EXPECT_EQ (Access::samplePosition (*processor), position);
    }

    juce::File folder;
    std::unique_ptr<TorvaneProcessor> processor;
};

juce::MemoryBlock wavHeaderClaimingBytes (juce::uint32 dataBytes)
{
    // 8-bit mono PCM: one byte per frame, so the data size is the claimed frame count.
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (36 + 8);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (1);
    out.writeInt (44100);
    out.writeInt (44100);
    out.writeShort (1);
    out.writeShort (8);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    out.writeRepeatedByte (0x80, 8);
    return out.getMemoryBlock();
}
} // namespace

//==============================================================================
TEST_F (SampleLoader, ReadsEachWrittenFormat)
{
    const struct
    {
        const char* name;
        std::function<juce::File()> write;
        float tolerance;
    } cases[] = {
        { "WAV float", [this] { return writeWav ("tone.wav", 2, 44100.0, 1000); }, 0.0f },
        { "WAV 16-bit", [this] { return writeFile (juce::WavAudioFormat(), "tone16.wav", 2, 44100.0, 1000, 16); }, 1.0e-4f },
        { "AIFF", [this] { return writeFile (juce::AiffAudioFormat(), "tone.aiff", 2, 44100.0, 1000, 24); }, 1.0e-6f },
        { "FLAC", [this] { return writeFile (juce::FlacAudioFormat(), "tone.flac", 2, 44100.0, 1000, 24); }, 1.0e-6f },
        { "Ogg Vorbis", [this] { return writeFile (juce::OggVorbisAudioFormat(), "tone.ogg", 2, 44100.0, 1000, 16); }, 0.05f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = c.write();
        ASSERT_EQ (processor->loadSample (file), "");
        expectSampleState (2, 1000, 44100.0, 0.0);
        EXPECT_TRUE (Access::sampleLoaded (*processor).load());
        EXPECT_TRUE (Access::samplePlaying (*processor).load());

        const auto& sample = Access::sampleBuffer (*processor);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 100; i < 900; i += 97)
                EXPECT_NEAR (sample.getSample (ch, i), testSignal (ch, i), c.tolerance) << "channel " << ch << " frame " << i;
    }
}

TEST_F (SampleLoader, RefusesWithTheExactTextAndKeepsThePreviousSample)
{
    const auto subfolder = folder.getChildFile ("drums");
    subfolder.createDirectory();
    const auto goodWav = writeWav ("good.wav", 2, 48000.0, 500);

    const auto unknownExtension = folder.getChildFile ("tone.xyz");
    ASSERT_TRUE (goodWav.copyFileTo (unknownExtension));
    juce::MemoryBlock text;
    text.append ("just some notes\n", 16);

    const struct
    {
        const char* name;
        juce::File file;
        juce::String expected;
    } cases[] = {
        { "folder", subfolder, "File not found: " + subfolder.getFullPathName() },
        { "missing path", folder.getChildFile ("missing.wav"), "File not found: " + folder.getChildFile ("missing.wav").getFullPathName() },
        { "empty path", juce::File(), "File not found: " },
        { "text under an audio extension", writeBytes ("notes.wav", text), "Unsupported format: notes.wav" },
        { "unknown extension", unknownExtension, "Unsupported format: tone.xyz" },
        { "no extension", writeBytes ("README", text), "Unsupported format: README" },
        { "zero-length WAV", writeWav ("empty.wav", 2, 44100.0, 0), "Empty file: empty.wav" },
        { "more frames than a count holds", writeBytes ("huge.wav", wavHeaderClaimingBytes (0xfffffff0u)), "File too large: huge.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Nothing loaded before: the failure leaves nothing loaded.
        processor = std::make_unique<TorvaneProcessor>();
        processor->prepareToPlay (48000.0, blockSize);
        EXPECT_EQ (processor->loadSample (c.file), c.expected);
        EXPECT_FALSE (Access::sampleLoaded (*processor).load());
        EXPECT_FALSE (Access::samplePlaying (*processor).load());

        // A sample loaded before keeps its buffer, rate, position and flags, and keeps playing.
        ASSERT_EQ (processor->loadSample (goodWav), "");
        runBlock();
        const auto* storage = Access::sampleBuffer (*processor).getReadPointer (0);
        EXPECT_EQ (processor->loadSample (c.file), c.expected);
        expectSampleState (2, 500, 48000.0, (double) blockSize);
        EXPECT_EQ (Access::sampleBuffer (*processor).getReadPointer (0), storage);
        EXPECT_TRUE (Access::sampleLoaded (*processor).load());
        EXPECT_TRUE (Access::samplePlaying (*processor).load());

        const auto output = runBlock();
        EXPECT_NEAR (output.getSample (0, 0), testSignal (0, blockSize), 1.0e-5f);
        EXPECT_EQ (Access::samplePosition (*processor), 2.0 * blockSize);
    }
}

TEST_F (SampleLoader, MonoFeedsBothSidesAndMoreThanTwoChannelsGiveTheFirstTwo)
{
    ASSERT_EQ (processor->loadSample (writeWav ("mono.wav", 1, 48000.0, 300)), "");
    expectSampleState (1, 300, 48000.0, 0.0);
    auto output = runBlock();
    for (int i = 0; i < blockSize; ++i)
    {
        EXPECT_NEAR (output.getSample (0, i), testSignal (0, i), 1.0e-6f);
        EXPECT_NEAR (output.getSample (1, i), testSignal (0, i), 1.0e-6f);
    }

    ASSERT_EQ (processor->loadSample (writeWav ("six.wav", 6, 48000.0, 300)), "");
    expectSampleState (2, 300, 48000.0, 0.0);
    const auto& sample = Access::sampleBuffer (*processor);
    for (int i = 0; i < 300; i += 37)
    {
        EXPECT_EQ (sample.getSample (0, i), testSignal (0, i));
        EXPECT_EQ (sample.getSample (1, i), testSignal (1, i));
    }
}

TEST_F (SampleLoader, PlaysAtTheFileRateAndLoops)
{
    ASSERT_EQ (processor->loadSample (writeWav ("fast.wav", 2, 96000.0, 200)), "");
    EXPECT_EQ (Access::sampleFileRate (*processor), 96000.0);

    auto output = runBlock();
    EXPECT_EQ (Access::samplePosition (*processor), 128.0);
    EXPECT_NEAR (output.getSample (0, 10), testSignal (0, 20), 1.0e-5f);

    runBlock();
    EXPECT_EQ (Access::samplePosition (*processor), 56.0); // 256 wrapped once round 200 frames
}

TEST_F (SampleLoader, ReaderRatesOutsideThePlayableRangeLoopAt44100)
{
    const struct
    {
        double reportedRate;
        double expectedRate;
    } cases[] = {
        { 22050.0, 22050.0 },
        { 0.0, 44100.0 },
        { -48000.0, 44100.0 },
        { std::numeric_limits<double>::infinity(), 44100.0 },
        { std::numeric_limits<double>::quiet_NaN(), 44100.0 },
        { 1.0e12, 44100.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reportedRate);
        processor = std::make_unique<TorvaneProcessor>();
        processor->prepareToPlay (48000.0, blockSize);
        Access::formatManager (*processor).registerFormat (new ScriptedFormat (c.reportedRate, 10), false);

        ASSERT_EQ (processor->loadSample (writeBytes ("clip.scripted", juce::MemoryBlock (4, true))), "");
        expectSampleState (1, 10, c.expectedRate, 0.0);
        runBlock();
        EXPECT_NEAR (Access::samplePosition (*processor), std::fmod (blockSize * c.expectedRate / 48000.0, 10.0), 1.0e-9);
    }
}

TEST_F (SampleLoader, LengthsOutsideOneCountAreRefused)
{
    const struct
    {
        juce::int64 reportedLength;
        const char* expected;
    } cases[] = {
        { (juce::int64) std::numeric_limits<int>::max() + 1, "File too large: clip.scripted" },
        { ((juce::int64) 1 << 32) + 5, "File too large: clip.scripted" },
        { -1, "Empty file: clip.scripted" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reportedLength);
        processor = std::make_unique<TorvaneProcessor>();
        Access::formatManager (*processor).registerFormat (new ScriptedFormat (44100.0, c.reportedLength), false);
        EXPECT_EQ (processor->loadSample (writeBytes ("clip.scripted", juce::MemoryBlock (4, true))), c.expected);
        EXPECT_FALSE (Access::sampleLoaded (*processor).load());
    }
}

TEST_F (SampleLoader, SecondLoadRestartsAtTheStartOfTheNewFile)
{
    ASSERT_EQ (processor->loadSample (writeWav ("first.wav", 2, 48000.0, 1000)), "");
    runBlock();
    EXPECT_EQ (Access::samplePosition (*processor), (double) blockSize);

    ASSERT_EQ (processor->loadSample (writeWav ("second.wav", 1, 24000.0, 300)), "");
    expectSampleState (1, 300, 24000.0, 0.0);
    const auto output = runBlock();
    EXPECT_NEAR (output.getSample (0, 0), testSignal (0, 0), 1.0e-6f);
    EXPECT_EQ (Access::samplePosition (*processor), blockSize * 0.5);
}

TEST_F (SampleLoader, BlockSkipsTheSampleWhileTheLockIsHeld)
{
    ASSERT_EQ (processor->loadSample (writeWav ("tone.wav", 1, 48000.0, 1000)), "");
    runBlock();

    {
        const juce::SpinLock::ScopedLockType hold (Access::sampleLock (*processor));
        const auto output = runBlock();
        EXPECT_EQ (output.getMagnitude (0, blockSize), 0.0f);
        EXPECT_EQ (Access::samplePosition (*processor), (double) blockSize);
    }

    const auto output = runBlock();
    EXPECT_NEAR (output.getSample (0, 0), testSignal (0, blockSize), 1.0e-6f);
    EXPECT_EQ (Access::samplePosition (*processor), 2.0 * blockSize);
}

TEST_F (SampleLoader, LoaderWaitsForTheLockInsteadOfGivingUp)
{
    const auto file = writeWav ("tone.wav", 1, 48000.0, 100);
    std::atomic<bool> held { false };
    auto& lock = Access::sampleLock (*processor);

    std::thread block ([&] {
        const juce::SpinLock::ScopedLockType hold (lock);
        held = true;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    });
    while (! held)
        std::this_thread::yield();

    EXPECT_EQ (processor->loadSample (file), "");
    block.join();
    expectSampleState (1, 100, 48000.0, 0.0);
    EXPECT_TRUE (Access::samplePlaying (*processor).load());
}
