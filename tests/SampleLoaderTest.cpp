#include "AllocationCounter.h"
#include "Deadline.h"
#include "LyingAudioFiles.h"
#include "SequentialOggFormat.h"
#include "TorvaneProcessor.h"
#include "TorvaneProcessorTestAccess.h"

#include <FLAC/stream_encoder.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <thread>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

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
    answers that no real file of the basic formats gives. With `framesHeld`, its data ends there:
    it fills zeros from then on and reports the read as failed, as JUCE's decoders do. */
class ScriptedReader : public juce::AudioFormatReader
{
public:
    ScriptedReader (juce::InputStream* in, double rate, juce::int64 length, juce::int64 framesHeldInData)
        : juce::AudioFormatReader (in, "Scripted"), framesHeld (framesHeldInData)
    {
        sampleRate = rate;
        lengthInSamples = length;
        numChannels = 1;
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        const auto held = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, framesHeld - startSampleInFile);

        for (int c = 0; c < numDestChannels; ++c)
        {
            if (auto* dest = reinterpret_cast<float*> (destChannels[c]))
            {
                juce::FloatVectorOperations::fill (dest + startOffsetInDestBuffer, 0.25f, held);
                juce::FloatVectorOperations::clear (dest + startOffsetInDestBuffer + held, numSamples - held);
            }
        }

        return held == numSamples;
    }

private:
    juce::int64 framesHeld;
};

class ScriptedFormat : public juce::AudioFormat
{
public:
    ScriptedFormat (double rateToReport, juce::int64 lengthToReport,
                    juce::int64 framesHeldInData = std::numeric_limits<juce::int64>::max())
        : juce::AudioFormat ("Scripted", ".scripted"), rate (rateToReport), length (lengthToReport), framesHeld (framesHeldInData) {}

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return false; }
    bool canDoMono() override { return true; }
    using juce::AudioFormat::createWriterFor;

    juce::AudioFormatReader* createReaderFor (juce::InputStream* in, bool) override
    {
        return new ScriptedReader (in, rate, length, framesHeld);
    }

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

private:
    double rate;
    juce::int64 length;
    juce::int64 framesHeld;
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
        // JUCE's file stream appends to a file that is there already.
        const auto file = folder.getChildFile (name);
        file.deleteFile();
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

juce::MemoryBlock wavHeaderClaimingBytes (juce::uint32 dataBytes, int heldBytes = 8)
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
    out.writeRepeatedByte (0x80, (size_t) heldBytes);
    return out.getMemoryBlock();
}

/** An AIFF header for `frames` frames at 44100 Hz (the rate as an 80-bit extended float), with no
    sound chunk at all or an empty one. */
juce::MemoryBlock aiffWithFrames (int channels, int bitsPerSample, int frames = 16, bool emptySoundChunk = false)
{
    const uint8_t rate44100[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian (4 + 26 + (emptySoundChunk ? 16 : 0));
    out.write ("AIFFCOMM", 8);
    out.writeIntBigEndian (18);
    out.writeShortBigEndian ((short) channels);
    out.writeIntBigEndian (frames);
    out.writeShortBigEndian ((short) bitsPerSample);
    out.write (rate44100, sizeof (rate44100));
    if (emptySoundChunk)
    {
        out.write ("SSND", 4);
        out.writeIntBigEndian (8); // the offset and block size, and no sound after them
        out.writeIntBigEndian (0);
        out.writeIntBigEndian (0);
    }
    return out.getMemoryBlock();
}

/** The number after `key` in one of Linux's per-process files, 0 where there is none. */
long long procNumber (const char* path, const std::string& key)
{
    std::ifstream in (path);
    for (std::string line; std::getline (in, line);)
        if (line.rfind (key, 0) == 0)
            return std::stoll (line.substr (key.size()));
    return 0;
}

/** The bytes the process has read from here on, as the kernel counts what its reads return:
    the work a load does, which a busy machine or a sanitizer build cannot inflate. */
class BytesRead
{
public:
    BytesRead() : baseline (count()) {}

    long long sinceStart() const { return count() - baseline; }

    static bool counted() { return count() > 0; }

private:
    static long long count() { return procNumber ("/proc/self/io", "rchar:"); }

    long long baseline;
};

/** Loads on a thread of its own, so that a load that never returns fails the test and ends the
    run instead of stalling it. Every load here takes well under a second; the deadline is many
    times that, so that a busy machine or a sanitizer build cannot trip it. */
juce::String loadWithinDeadline (TorvaneProcessor& processor, const juce::File& file, long long* peakBytes = nullptr)
{
    return finishWithin (
        std::chrono::seconds (30),
        [&] { return "loading " + file.getFileName().toStdString() + " never returns"; },
        [&]
        {
            // Allocations are counted on the thread that makes them.
            const AllocationCounter memory;
            auto result = processor.loadSample (file);
            if (peakBytes != nullptr)
                *peakBytes = memory.peakBytes();
            return result;
        });
}

/** Passes everything through to the stream it owns, but once armed, the first time it is asked
    to read at or past a given byte it first runs a change to the file: the file changes between
    two of the reader's reads, as when another program rewrites it while it is dropped. */
class ChangingInputStream : public juce::InputStream
{
public:
    ChangingInputStream (juce::InputStream* sourceToOwn, juce::int64 changeAtByte, std::function<void()> changeToMake)
        : source (sourceToOwn), changeAt (changeAtByte), change (std::move (changeToMake))
    {
    }

    void arm() { armed = true; }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 position) override { return source->setPosition (position); }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        if (armed && change != nullptr && source->getPosition() >= changeAt)
            std::exchange (change, nullptr)();
        return source->read (destBuffer, maxBytesToRead);
    }

private:
    std::unique_ptr<juce::InputStream> source;
    juce::int64 changeAt;
    std::function<void()> change;
    bool armed = false;
};

/** When a ChangingFileFormat changes the file: as the loader asks whether the format handles it,
    before any reader opens it; once its reader has read to a given byte, from the start or only
    once the reader has opened the file (some readers read its end while they open it). */
enum class ChangeMoment
{
    beforeItIsOpened,
    asItsReaderStarts,
    asItIsDecoded,
};

/** One of JUCE's formats whose readers read through a ChangingInputStream. */
class ChangingFileFormat : public juce::AudioFormat
{
public:
    ChangingFileFormat (std::unique_ptr<juce::AudioFormat> formatToWrap, ChangeMoment momentToChange, juce::int64 changeAtByte,
                        std::function<void()> changeToMake)
        : juce::AudioFormat (formatToWrap->getFormatName(), formatToWrap->getFileExtensions()),
          format (std::move (formatToWrap)), moment (momentToChange), changeAt (changeAtByte), change (std::move (changeToMake))
    {
    }

    bool canHandleFile (const juce::File& file) override
    {
        if (moment == ChangeMoment::beforeItIsOpened && change != nullptr)
            std::exchange (change, nullptr)();
        return format->canHandleFile (file);
    }

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    using juce::AudioFormat::createWriterFor;

    juce::AudioFormatReader* createReaderFor (juce::InputStream* in, bool deleteStreamIfOpeningFails) override
    {
        // The loader always hands its stream over; a stream kept on failure would be lost here.
        jassert (deleteStreamIfOpeningFails);
        auto* changing = new ChangingInputStream (in, changeAt, change);
        if (moment == ChangeMoment::asItsReaderStarts)
            changing->arm();

        auto* reader = format->createReaderFor (changing, deleteStreamIfOpeningFails);
        if (reader != nullptr)
            changing->arm();
        return reader;
    }

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

private:
    std::unique_ptr<juce::AudioFormat> format;
    ChangeMoment moment;
    juce::int64 changeAt;
    std::function<void()> change;
};

/** A mono FLAC at 4 bits per sample, which JUCE's writer cannot make: frame i holds the step
    (i % 16) - 8. */
bool writeFourBitFlac (const juce::File& file, int frames)
{
    auto* encoder = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels (encoder, 1);
    FLAC__stream_encoder_set_bits_per_sample (encoder, 4);
    FLAC__stream_encoder_set_sample_rate (encoder, 44100);
    FLAC__stream_encoder_set_streamable_subset (encoder, false);

    bool ok = FLAC__stream_encoder_init_file (encoder, file.getFullPathName().toRawUTF8(), nullptr, nullptr)
              == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    std::vector<FLAC__int32> steps ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        steps[(size_t) i] = i % 16 - 8;
    ok = ok && FLAC__stream_encoder_process_interleaved (encoder, steps.data(), (unsigned) frames);
    ok = FLAC__stream_encoder_finish (encoder) && ok;
    FLAC__stream_encoder_delete (encoder);
    return ok;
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
        { "WAV header claiming frames over no audio", writeBytes ("hollow.wav", wavHeaderClaimingBytes (1000, 0)), "Empty file: hollow.wav" },
        { "AIFF header claiming frames over no audio", writeBytes ("hollow.aiff", aiffWithFrames (1, 16, 1000, true)), "Empty file: hollow.aiff" },
        { "FLAC of metadata alone", writeBytes ("hollow.flac", LyingAudioFiles::flacMetadataOnly (LyingAudioFiles::encodedTone (*std::make_unique<juce::FlacAudioFormat>(), 2, 1000, 16))), "Empty file: hollow.flac" },
        { "frames wider than any real file", writeBytes ("wide.aiff", aiffWithFrames (1441, 32)), "Unsupported format: wide.aiff" },
        { "frames narrower than a byte", writeBytes ("nibble.aiff", aiffWithFrames (1, 4)), "Unsupported format: nibble.aiff" },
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

TEST_F (SampleLoader, FileShorterThanItsHeaderClaimsGivesOnlyTheFramesItHolds)
{
    // Cut after 500 of 1000 frames of 2 bytes.
    const auto cutShort = [this] (juce::AudioFormat&& format, const juce::String& name)
    {
        const auto file = writeFile (std::move (format), name, 1, 48000.0, 1000, 16);
        juce::MemoryBlock bytes;
        EXPECT_TRUE (file.loadFileAsData (bytes));
        bytes.setSize (bytes.getSize() - 1000);
        return writeBytes (name, bytes);
    };

    // 1000 frames of 8-bit silence (0x80) under a header claiming 100,000: a byte read past the
    // file's end as 0x00 would be full scale.
    juce::MemoryBlock eightBit = wavHeaderClaimingBytes (100000);
    eightBit.setSize (eightBit.getSize() + 992, false);
    std::memset (static_cast<char*> (eightBit.getData()) + eightBit.getSize() - 992, 0x80, 992);

    const struct
    {
        const char* name;
        std::function<juce::File()> write;
        int frames;
        bool silent;
    } cases[] = {
        { "16-bit WAV cut short", [&] { return cutShort (juce::WavAudioFormat(), "cut.wav"); }, 500, false },
        { "16-bit AIFF cut short", [&] { return cutShort (juce::AiffAudioFormat(), "cut.aiff"); }, 500, false },
        { "8-bit WAV of silence", [&] { return writeBytes ("silence.wav", eightBit); }, 1000, true },
        { "8-bit WAV claiming 4.29 billion frames", [&] { return writeBytes ("huge.wav", wavHeaderClaimingBytes (0xfffffff0u, 1000)); }, 1000, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_EQ (processor->loadSample (c.write()), "");
        expectSampleState (1, c.frames, c.silent ? 44100.0 : 48000.0, 0.0);
        const auto& sample = Access::sampleBuffer (*processor);

        if (c.silent)
            EXPECT_EQ (sample.getMagnitude (0, 0, c.frames), 0.0f);
        else
            for (int i = 0; i < c.frames; ++i)
                ASSERT_NEAR (sample.getSample (0, i), testSignal (0, i), 1.0e-4f) << i;
    }
}

TEST_F (SampleLoader, WavStreamedToAPipeLoadsEveryFrameItHolds)
{
    // A converter writing to a pipe cannot go back to fill in the sizes, so its RIFF and data
    // sizes read 0xFFFFFFFF: more frames than one count holds at one byte a frame.
    const auto streamed = [this] (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (file.loadFileAsData (bytes));
        auto* data = static_cast<char*> (bytes.getData());
        const char dataId[] = "data";
        auto* dataChunk = std::search (data + 12, data + bytes.getSize(), dataId, dataId + 4);
        EXPECT_LT (dataChunk, data + bytes.getSize());
        std::memset (data + 4, 0xff, 4);
        std::memset (dataChunk + 4, 0xff, 4);
        return writeBytes ("streamed-" + file.getFileName(), bytes);
    };

    for (const int bits : { 8, 16, 24, 32 })
    {
        for (const int channels : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (bits) + "-bit, " + juce::String (channels) + " channel(s)");
            const auto sized = writeFile (juce::WavAudioFormat(), "tone.wav", channels, 44100.0, 1000, bits);
            ASSERT_EQ (processor->loadSample (sized), "");
            const auto whole = Access::sampleBuffer (*processor);

            EXPECT_EQ (processor->loadSample (streamed (sized)), "");
            expectSampleState (channels, 1000, 44100.0, 0.0);
            const auto& sample = Access::sampleBuffer (*processor);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < 1000; ++i)
                    ASSERT_EQ (sample.getSample (c, i), whole.getSample (c, i)) << "channel " << c << " frame " << i;
        }
    }
}

TEST_F (SampleLoader, MonoStaysOneChannelAndMoreThanTwoChannelsGiveTheFirstTwo)
{
    // The block feeds a one-channel sample to both sides.
    ASSERT_EQ (processor->loadSample (writeWav ("mono.wav", 1, 48000.0, 300)), "");
    expectSampleState (1, 300, 48000.0, 0.0);
    EXPECT_EQ (Access::sampleBuffer (*processor).getSample (0, 7), testSignal (0, 7));

    ASSERT_EQ (processor->loadSample (writeWav ("six.wav", 6, 48000.0, 300)), "");
    expectSampleState (2, 300, 48000.0, 0.0);
    const auto& sample = Access::sampleBuffer (*processor);
    for (int i = 0; i < 300; i += 37)
    {
        EXPECT_EQ (sample.getSample (0, i), testSignal (0, i));
        EXPECT_EQ (sample.getSample (1, i), testSignal (1, i));
    }
}

TEST_F (SampleLoader, KeepsTheFileRateSoTheSamplePlaysAtItsOwnSpeed)
{
    ASSERT_EQ (processor->loadSample (writeWav ("fast.wav", 2, 96000.0, 200)), "");
    EXPECT_EQ (Access::sampleFileRate (*processor), 96000.0);

    const auto output = runBlock();
    EXPECT_EQ (Access::samplePosition (*processor), 2.0 * blockSize);
    EXPECT_NEAR (output.getSample (0, 10), testSignal (0, 20), 1.0e-5f);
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

TEST_F (SampleLoader, LengthsBeyondOneCountAreClaimsThatTheDataDecides)
{
    // Compressed data decodes until it ends, whatever count its header gives; only a sample that
    // really holds more than the ceiling is too large.
    constexpr juce::int64 ceiling = 100000;
    constexpr auto endless = std::numeric_limits<juce::int64>::max();

    const struct
    {
        juce::int64 reportedLength, framesHeld;
        const char* expected;
        int loadedFrames;
    } cases[] = {
        { (juce::int64) std::numeric_limits<int>::max() + 1, endless, "File too large: clip.scripted", 0 },
        { ((juce::int64) 1 << 32) + 5, endless, "File too large: clip.scripted", 0 },
        { (juce::int64) std::numeric_limits<int>::max() + 1, 10, "", 10 },
        { ((juce::int64) 1 << 32) + 5, 20000, "", 20000 },
        { -1, endless, "Empty file: clip.scripted", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.reportedLength) + " claimed, " + juce::String (c.framesHeld) + " held");
        processor = std::make_unique<TorvaneProcessor>();
        Access::formatManager (*processor).registerFormat (new ScriptedFormat (44100.0, c.reportedLength, c.framesHeld), false);
        EXPECT_EQ (Access::loadSample (*processor, writeBytes ("clip.scripted", juce::MemoryBlock (4, true)), ceiling), c.expected);
        EXPECT_EQ (Access::sampleLoaded (*processor).load(), c.loadedFrames > 0);

        if (c.loadedFrames > 0)
        {
            expectSampleState (1, c.loadedFrames, 44100.0, 0.0);
            EXPECT_EQ (Access::sampleBuffer (*processor).getMagnitude (0, 0, c.loadedFrames), 0.25f);
            EXPECT_EQ (Access::sampleBuffer (*processor).findMinMax (0, 0, c.loadedFrames).getStart(), 0.25f);
        }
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

TEST_F (SampleLoader, LyingHeadersCostOnlyWhatTheFileHolds)
{
    // Taken at their word, these headers ask for 4 to 17 GB each; a file of a few kilobytes must
    // cost about what it holds.
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        int shortest, longest; // frames the sample may end up with
    } cases[] = {
        { "claims.wav", LyingAudioFiles::wav(), 25, 36 },
        { "claims.aiff", LyingAudioFiles::aiff(), 100, 120 },
        { "claims.flac", LyingAudioFiles::flac (1000), 1000, 1000 },
        { "claims.ogg", LyingAudioFiles::ogg (44100), 44100, 44100 + 8192 },
        { "claims.mp3", LyingAudioFiles::mp3(), 0, 41 * 1152 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeBytes (c.name, c.bytes);
        processor = std::make_unique<TorvaneProcessor>();

        const AllocationCounter memory;
        const BytesRead bytes;
        const auto cpuStart = std::clock();
        const auto result = processor->loadSample (file);
        const auto cpuSeconds = (double) (std::clock() - cpuStart) / CLOCKS_PER_SEC;

        // The work done: memory and bytes read, by what the file holds rather than what its header
        // claims. The memory is what the load allocates at its peak, which counts a buffer sized
        // by the header whether or not its pages are ever touched, and which a sanitizer's
        // allocator, holding freed memory back, cannot inflate as it does the process's size. A
        // loader that believed the header would also spend seconds of processor time on billions
        // of frames even without holding them. These loads take a few milliseconds;
        // the bound on processor time (which other processes cannot inflate) is hundreds of times
        // that, so that a sanitizer build stays far below it.
        EXPECT_LT (memory.peakBytes(), 32ll << 20);
        EXPECT_LT (bytes.sinceStart(), 1ll << 20);
        EXPECT_LT (cpuSeconds, 1.0);

        // Silence all through (the MP3) may leave nothing to load.
        const auto length = Access::sampleBuffer (*processor).getNumSamples();
        EXPECT_EQ (result, length > 0 ? juce::String() : "Empty file: " + juce::String (c.name));
        EXPECT_GE (length, c.shortest);
        EXPECT_LE (length, c.longest);
    }
}

TEST_F (SampleLoader, CompressedFilesDecodeAsOneWholeRead)
{
    // The loader decodes compressed files in steps into a growing buffer; the samples must be the
    // ones one read of the whole file gives, across several steps and an odd final one.
    const struct
    {
        const char* name;
        std::function<juce::File()> write;
    } cases[] = {
        { "FLAC", [this] { return writeFile (juce::FlacAudioFormat(), "long.flac", 2, 44100.0, 30011, 24); } },
        { "Ogg Vorbis", [this] { return writeFile (juce::OggVorbisAudioFormat(), "long.ogg", 2, 44100.0, 30011, 16); } },
        { "mono FLAC", [this] { return writeFile (juce::FlacAudioFormat(), "mono.flac", 1, 44100.0, 8192, 16); } },
        { "mono Ogg Vorbis", [this] { return writeFile (juce::OggVorbisAudioFormat(), "mono.ogg", 1, 48000.0, 20000, 16); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = c.write();
        ASSERT_EQ (processor->loadSample (file), "");

        // JUCE's own readers, for Ogg Vorbis too: the loader reads Ogg with a reader of its own,
        // which must hand out the same samples wherever JUCE's reads a file whole.
        juce::AudioFormatManager juceFormats;
        juceFormats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (juceFormats.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        juce::AudioBuffer<float> whole ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&whole, 0, whole.getNumSamples(), 0, true, true);

        const auto& sample = Access::sampleBuffer (*processor);
        ASSERT_EQ (sample.getNumSamples(), whole.getNumSamples());
        ASSERT_EQ (sample.getNumChannels(), whole.getNumChannels());
        for (int ch = 0; ch < whole.getNumChannels(); ++ch)
            for (int i = 0; i < whole.getNumSamples(); ++i)
                ASSERT_EQ (sample.getSample (ch, i), whole.getSample (ch, i)) << "channel " << ch << " frame " << i;
    }
}

TEST_F (SampleLoader, DecodedAudioBeyondTheCeilingIsRefused)
{
    // 1000 stereo frames are 2000 decoded samples; the lying FLAC claims two billion frames but
    // holds the same 1000, so only what it holds counts.
    const auto wav = writeWav ("tone.wav", 2, 44100.0, 1000);
    const auto flac = writeFile (juce::FlacAudioFormat(), "tone.flac", 2, 44100.0, 1000, 24);
    const auto lying = writeBytes ("claims.flac", LyingAudioFiles::flac (1000));

    const struct
    {
        juce::File file;
        juce::int64 ceiling;
        juce::String expected;
    } cases[] = {
        { wav, 2000, "" },
        { wav, 1999, "File too large: tone.wav" },
        { flac, 2000, "" },
        { flac, 1999, "File too large: tone.flac" },
        { lying, 2000, "" },
        { lying, 1999, "File too large: claims.flac" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName() + " under " + juce::String (c.ceiling));
        processor = std::make_unique<TorvaneProcessor>();
        EXPECT_EQ (Access::loadSample (*processor, c.file, c.ceiling), c.expected);
        EXPECT_EQ (Access::sampleLoaded (*processor).load(), c.expected.isEmpty());
    }

    // The real ceiling, met by a WAV whose bytes do hold that much (a sparse file): refused before
    // any of it is decoded.
    juce::MemoryBlock header = LyingAudioFiles::wav();
    const auto dataBytes = juce::ByteOrder::swapIfBigEndian ((uint32_t) (TorvaneProcessor::decodedSampleCeiling / 2 + 1) * 4);
    std::memcpy (static_cast<char*> (header.getData()) + 40, &dataBytes, 4); // 16-bit stereo: 4 bytes a frame
    const auto big = writeBytes ("big.wav", header);
    std::filesystem::resize_file (big.getFullPathName().toStdString(), 44 + (std::uintmax_t) dataBytes);

    const AllocationCounter memory;
    EXPECT_EQ (processor->loadSample (big), "File too large: big.wav");
    EXPECT_LT (memory.peakBytes(), 32ll << 20);
}

TEST_F (SampleLoader, FourBitFlacLoadsExactly)
{
    // Frames narrower than a byte are refused only for AIFF, whose reader divides by their size.
    const auto file = folder.getChildFile ("nibble.flac");
    ASSERT_TRUE (writeFourBitFlac (file, 200));

    ASSERT_EQ (processor->loadSample (file), "");
    expectSampleState (1, 200, 44100.0, 0.0);
    const auto& sample = Access::sampleBuffer (*processor);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ (sample.getSample (0, i), (float) (i % 16 - 8) / 8.0f) << i;
}

TEST_F (SampleLoader, FileThatChangesWhileItLoadsEndsWithWhatItHeld)
{
    enum class Gives
    {
        whatIsLeft, // a shorter sample
        all,        // the whole sample, as the file was when it was opened
        anyEnd,     // a sample no longer than the file held, or a refusal
    };

    // In place, as another program rewriting the file would: the reader's open handle sees it.
    const auto path = [] (const juce::File& file) { return file.getFullPathName().toStdString(); };
    const struct
    {
        const char* name;
        Gives gives;
        std::function<void (const juce::File&)> make;
    } changes[] = {
        { "shrinks to a third", Gives::whatIsLeft,
          [&] (const juce::File& file) { std::filesystem::resize_file (path (file), (std::uintmax_t) file.getSize() / 3); } },
        { "grows to twice its size", Gives::all, [] (const juce::File& file) {
              juce::MemoryBlock bytes;
              file.loadFileAsData (bytes);
              file.appendData (bytes.getData(), bytes.getSize());
          } },
        { "is rewritten with half as much noise", Gives::anyEnd, [&] (const juce::File& file) {
              const auto size = file.getSize() / 2;
              std::ofstream out (path (file), std::ios::binary | std::ios::trunc);
              juce::Random noise (7);
              for (juce::int64 i = 0; i < size; ++i)
                  out.put ((char) noise.nextInt (256));
          } },
    };

    const struct
    {
        const char* name;
        std::function<std::unique_ptr<juce::AudioFormat>()> format;
        std::function<juce::File()> write;
        int frames;
        bool exactLength;        // the MP3's count is estimated, and its silence partly trimmed
        bool readsItsEndOnOpening; // the Ogg format walks the pages to the end as it opens
    } formats[] = {
        // The size at which a FLAC cut short was seen to hang the load.
        { "FLAC", [] { return std::make_unique<juce::FlacAudioFormat>(); },
          [this] { return writeFile (juce::FlacAudioFormat(), "tone.flac", 2, 44100.0, 1 << 20, 16); }, 1 << 20, true, false },
        { "WAV", [] { return std::make_unique<juce::WavAudioFormat>(); },
          [this] { return writeFile (juce::WavAudioFormat(), "tone.wav", 2, 44100.0, 100000, 16); }, 100000, true, false },
        { "AIFF", [] { return std::make_unique<juce::AiffAudioFormat>(); },
          [this] { return writeFile (juce::AiffAudioFormat(), "tone.aiff", 2, 44100.0, 100000, 16); }, 100000, true, false },
        // Long enough that a third of it holds whole pages of audio after the headers.
        { "Ogg Vorbis", [] { return std::make_unique<SequentialOggFormat>(); },
          [this] { return writeBytes ("tone.ogg", LyingAudioFiles::encodedTone (*std::make_unique<juce::OggVorbisAudioFormat>(), 2, 400000, 16)); },
          400000, true, true },
        { "MP3", [] { return std::make_unique<juce::MP3AudioFormat>(); },
          [this] { return writeBytes ("tone.mp3", LyingAudioFiles::mp3 (400)); }, 401 * 1152, false, false },
    };

    const struct
    {
        const char* name;
        bool whileOpening;
        int sixths;
    } moments[] = {
        { " as its reader starts", true, 0 },
        // While the Ogg format walks the file to its last page.
        { " as its reader opens it", true, 1 },
        { " as it is decoded", false, 1 },
    };

    const auto before = writeWav ("before.wav", 2, 48000.0, 500);

    for (const auto& format : formats)
        for (const auto& change : changes)
            for (const auto& moment : moments)
            {
                SCOPED_TRACE (juce::String (format.name) + " that " + change.name + moment.name);
                const auto whileOpening = moment.whileOpening;
                processor = std::make_unique<TorvaneProcessor>();
                ASSERT_EQ (processor->loadSample (before), "");
                const auto* storage = Access::sampleBuffer (*processor).getReadPointer (0);

                const auto file = format.write();
                auto& formatManager = Access::formatManager (*processor);
                formatManager.clearFormats();
                const auto when = whileOpening ? ChangeMoment::asItsReaderStarts : ChangeMoment::asItIsDecoded;
                formatManager.registerFormat (new ChangingFileFormat (format.format(), when, file.getSize() * moment.sixths / 6,
                                                                      [&] { change.make (file); }),
                                              true);

                const auto result = loadWithinDeadline (*processor, file);
                const auto length = Access::sampleBuffer (*processor).getNumSamples();
                const auto name = file.getFileName();

                if (result.isEmpty())
                    EXPECT_NE (Access::sampleBuffer (*processor).getReadPointer (0), storage);
                else
                {
                    // One of the texts for a file that is not one, and the previous sample kept.
                    EXPECT_TRUE (result == "Unsupported format: " + name || result == "Empty file: " + name) << result;
                    expectSampleState (2, 500, 48000.0, 0.0);
                    EXPECT_EQ (Access::sampleBuffer (*processor).getReadPointer (0), storage);
                }

                const auto gives = change.gives == Gives::whatIsLeft && whileOpening && format.readsItsEndOnOpening
                                     ? Gives::anyEnd
                                     : change.gives;

                if (gives == Gives::anyEnd)
                    EXPECT_LE (length, juce::jmax (500, format.frames));
                else if (gives == Gives::all)
                {
                    EXPECT_EQ (result, "");
                    EXPECT_LE (length, format.frames);
                    EXPECT_GT (length, format.exactLength ? format.frames - 1 : format.frames / 2);
                }
                else
                {
                    EXPECT_EQ (result, "");
                    EXPECT_GT (length, 0);
                    EXPECT_LT (length, format.frames / 2);
                }
            }
}

#if ! JUCE_WINDOWS
TEST_F (SampleLoader, OnlyRegularFilesAreOpened)
{
    const auto before = writeWav ("before.wav", 2, 48000.0, 500);
    ASSERT_EQ (processor->loadSample (before), "");
    const auto* storage = Access::sampleBuffer (*processor).getReadPointer (0);

    std::vector<juce::File> notRegular { juce::File ("/dev/zero"), juce::File ("/dev/urandom") };

    // A FIFO with nothing at its other end: opening it waits for a writer for good.
    for (const auto* extension : { ".wav", ".flac", ".aif", ".ogg", ".mp3" })
    {
        notRegular.push_back (folder.getChildFile (juce::String ("x") + extension));
        ASSERT_EQ (mkfifo (notRegular.back().getFullPathName().toRawUTF8(), 0600), 0);
    }

    // A device behind a link with an audio name.
    for (const auto* name : { "zero.flac", "null.wav" })
    {
        notRegular.push_back (folder.getChildFile (name));
        ASSERT_TRUE (juce::File (juce::String ("/dev/") + juce::String (name).upToFirstOccurrenceOf (".", false, false))
                         .createSymbolicLink (notRegular.back(), true));
    }

    for (const auto& file : notRegular)
    {
        SCOPED_TRACE (file.getFullPathName());
        EXPECT_EQ (loadWithinDeadline (*processor, file), "Unsupported format: " + file.getFileName());
        expectSampleState (2, 500, 48000.0, 0.0);
        EXPECT_EQ (Access::sampleBuffer (*processor).getReadPointer (0), storage);
    }

    // A link to a regular file is the file.
    const auto link = folder.getChildFile ("link.wav");
    ASSERT_TRUE (writeWav ("target.wav", 1, 44100.0, 300).createSymbolicLink (link, true));
    EXPECT_EQ (loadWithinDeadline (*processor, link), "");
    expectSampleState (1, 300, 44100.0, 0.0);
}
#endif

TEST_F (SampleLoader, LargeFileThatIsNotAudioIsRefusedFromItsFirstBytes)
{
    if (! BytesRead::counted())
        GTEST_SKIP() << "this system does not count the process's reads";

    juce::StringArray extensions;
    auto& formats = Access::formatManager (*processor);
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        extensions.addArray (formats.getKnownFormat (i)->getFileExtensions());

    // 2 GB of zeros under every name, and behind a tag where a reader skips tags; held sparse, it
    // costs no disk.
    std::vector<std::pair<juce::String, juce::MemoryBlock>> cases;
    for (const auto& extension : extensions)
        cases.push_back ({ "zeros" + extension, {} });
    for (const auto* name : { "tagged.flac", "tagged.mp3" })
        cases.push_back ({ name, LyingAudioFiles::id3Tag (100) });

    for (const auto& [name, start] : cases)
    {
        SCOPED_TRACE (name);
        const auto file = folder.getChildFile (name);
        file.replaceWithData (start.getData(), start.getSize());
        std::ofstream (file.getFullPathName().toStdString(), std::ios::app);
        std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) 2 << 30);

        const BytesRead bytes;
        EXPECT_EQ (loadWithinDeadline (*processor, file), "Unsupported format: " + file.getFileName());
        // What a reader needs to see that these are not its bytes; a reader that searched the
        // whole file for the start of a stream read all 2 GB.
        EXPECT_LT (bytes.sinceStart(), 4ll << 20);
        EXPECT_FALSE (Access::sampleLoaded (*processor).load());
        file.deleteFile();
    }
}

TEST_F (SampleLoader, FlacBehindTagsOrOtherLeadingBytesStillLoadsExactly)
{
    // libFLAC skips ID3v2 tags and finds its stream marker past other leading bytes; the look at
    // a file's first bytes must let through all of that.
    const auto plain = writeFile (juce::FlacAudioFormat(), "plain.flac", 2, 44100.0, 5000, 24);
    ASSERT_EQ (processor->loadSample (plain), "");
    const auto expected = Access::sampleBuffer (*processor);

    juce::MemoryBlock stream;
    ASSERT_TRUE (plain.loadFileAsData (stream));
    juce::MemoryBlock otherBytes;
    otherBytes.setSize (100000);
    otherBytes.fillWith (' ');

    // libFLAC itself refuses a tag followed by anything but the stream.
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "behind a tag longer than the window looked at", LyingAudioFiles::joined ({ LyingAudioFiles::id3Tag (3 << 20), stream }) },
        { "behind 100 kB of other bytes", LyingAudioFiles::joined ({ otherBytes, stream }) },
        { "behind other bytes and a tag", LyingAudioFiles::joined ({ otherBytes, LyingAudioFiles::id3Tag (100), stream }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor = std::make_unique<TorvaneProcessor>();
        ASSERT_EQ (processor->loadSample (writeBytes ("prefixed.flac", c.bytes)), "");
        const auto& sample = Access::sampleBuffer (*processor);
        ASSERT_EQ (sample.getNumSamples(), expected.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (sample.getReadPointer (ch), expected.getReadPointer (ch), sizeof (float) * (size_t) expected.getNumSamples()), 0)
                << "channel " << ch;
    }
}

#if ! JUCE_WINDOWS
TEST_F (SampleLoader, WhatIsAtThePathLaterChangesNothingOnceItIsOpened)
{
    // Another program swaps what the path names while the load runs: a link pointed at a FIFO
    // would hold the load for good, and another file renamed over the path would be read in part.
    const auto sample = folder.getChildFile ("sample.wav");
    const auto fifo = folder.getChildFile ("fifo.wav");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto original = writeWav ("original.wav", 2, 44100.0, 100000);

    const auto renameOver = [this, sample]
    {
        const auto other = writeWav ("other.wav", 1, 22050.0, 300);
        std::filesystem::rename (other.getFullPathName().toStdString(), sample.getFullPathName().toStdString());
    };
    const auto pointAtTheFifo = [sample, fifo]
    {
        sample.deleteFile();
        fifo.createSymbolicLink (sample, true);
    };

    const struct
    {
        const char* name;
        ChangeMoment moment;
        bool throughALink;
        std::function<void()> change;
    } cases[] = {
        { "a link pointed at a FIFO before a reader opens it", ChangeMoment::beforeItIsOpened, true, pointAtTheFifo },
        { "another file renamed over it before a reader opens it", ChangeMoment::beforeItIsOpened, false, renameOver },
        { "another file renamed over it as it is decoded", ChangeMoment::asItIsDecoded, false, renameOver },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sample.deleteFile();
        if (c.throughALink)
            ASSERT_TRUE (original.createSymbolicLink (sample, true));
        else
            ASSERT_TRUE (original.copyFileTo (sample));

        processor = std::make_unique<TorvaneProcessor>();
        auto& formats = Access::formatManager (*processor);
        formats.clearFormats();
        formats.registerFormat (new ChangingFileFormat (std::make_unique<juce::WavAudioFormat>(), c.moment, sample.getSize() / 6, c.change), true);

        // The whole of the file that was there when the load began.
        EXPECT_EQ (loadWithinDeadline (*processor, sample), "");
        expectSampleState (2, 100000, 44100.0, 0.0);
        const auto& loaded = Access::sampleBuffer (*processor);
        int framesOtherThanTheOriginal = 0;
        for (int i = 0; i < loaded.getNumSamples(); ++i)
            if (loaded.getSample (0, i) != testSignal (0, i) || loaded.getSample (loaded.getNumChannels() - 1, i) != testSignal (1, i))
                ++framesOtherThanTheOriginal;
        EXPECT_EQ (framesOtherThanTheOriginal, 0);
    }
}
#endif

TEST_F (SampleLoader, BytesAfterAnOggStreamAreNotSearched)
{
    if (! BytesRead::counted())
        GTEST_SKIP() << "this system does not count the process's reads";

    const auto stream = LyingAudioFiles::encodedTone (*std::make_unique<juce::OggVorbisAudioFormat>(), 2, 1000, 16);
    ASSERT_EQ (processor->loadSample (writeBytes ("plain.ogg", stream)), "");
    const auto expected = Access::sampleBuffer (*processor);

    juce::MemoryBlock noise (8 << 20);
    juce::Random random (5);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt (256);

    const struct
    {
        const char* name;
        juce::MemoryBlock junk;
        std::uintmax_t sparseZeros;
    } cases[] = {
        { "8 MB of noise", noise, 0 },
        { "256 MB of zeros", {}, (std::uintmax_t) 256 << 20 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeBytes ("junk.ogg", LyingAudioFiles::joined ({ stream, c.junk }));
        if (c.sparseZeros > 0)
            std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) file.getSize() + c.sparseZeros);

        // vorbisfile searches backwards from the end of the file for the stream's last page; the
        // loader shows it the stream alone, so nothing after it is read.
        processor = std::make_unique<TorvaneProcessor>();
        const BytesRead bytes;
        ASSERT_EQ (loadWithinDeadline (*processor, file), "");
        EXPECT_LT (bytes.sinceStart(), 1ll << 20);

        const auto& sample = Access::sampleBuffer (*processor);
        ASSERT_EQ (sample.getNumSamples(), expected.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (sample.getReadPointer (ch), expected.getReadPointer (ch), sizeof (float) * (size_t) expected.getNumSamples()), 0)
                << "channel " << ch;
    }
}

/** Whether the tests run under a sanitizer, whose allocator copies a whole block on every
    reallocation where the C library's moves it without copying. */
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
constexpr bool underSanitizer = true;
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
constexpr bool underSanitizer = true;
 #else
constexpr bool underSanitizer = false;
 #endif
#else
constexpr bool underSanitizer = false;
#endif

TEST_F (SampleLoader, OggCommentsAsLargeAsRealCoverArtLoad)
{
    // vorbisfile gathers a comment packet whole before it looks at it. Real ones carry pictures:
    // vorbiscomment writes a 12.7 MB picture as 17 MB of base64, a 30 MB one as 40 MB. Such files
    // load, costing a small multiple of their size; beyond any real picture the refusal says why.
    const struct
    {
        int commentBytes;
        bool loads;
    } cases[] = {
        { 4 << 20, true },
        { 17 << 20, true },
        { 40 << 20, true },
        { (64 << 20) + 1, false },
    };

    const auto before = writeWav ("before.wav", 2, 48000.0, 500);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.commentBytes);

        // libogg grows a packet's memory a page at a time: under a sanitizer a 40 MB comment is
        // copied hundreds of times over and takes a minute. There the smallest row runs the same
        // code; the sizes are the plain build's to check.
        if (underSanitizer && c.loads && c.commentBytes > (4 << 20))
            continue;

        const auto file = writeBytes ("tagged.ogg", LyingAudioFiles::oggWithComment (c.commentBytes));

        processor = std::make_unique<TorvaneProcessor>();
        ASSERT_EQ (processor->loadSample (before), "");
        long long peakBytes = 0;
        const auto result = loadWithinDeadline (*processor, file, &peakBytes);

        if (c.loads)
        {
            EXPECT_EQ (result, "");
            expectSampleState (2, 1000, 44100.0, 0.0);
            EXPECT_LT (peakBytes, 3 * file.getSize());
        }
        else
        {
            EXPECT_EQ (result, "Tags too large: tagged.ogg");
            expectSampleState (2, 500, 48000.0, 0.0);
            EXPECT_LT (peakBytes, 4ll << 20);
        }
    }
}

namespace
{
/** An Ogg Vorbis stream decoded whole by JUCE's own reader: what the loader must give for the
    streams that reader reads correctly. */
juce::AudioBuffer<float> decodedByJuce (const juce::MemoryBlock& stream)
{
    juce::OggVorbisAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (stream, false), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> whole ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&whole, 0, whole.getNumSamples(), 0, true, true);
    return whole;
}

/** Whether `frames` frames of the loaded sample from `start` are those of `expected` from
    `expectedStart`, bit for bit, on the sample's channels. */
::testing::AssertionResult sameFrames (const juce::AudioBuffer<float>& sample, int start, const juce::AudioBuffer<float>& expected,
                                       int expectedStart, int frames)
{
    if (start < 0 || expectedStart < 0 || start + frames > sample.getNumSamples() || expectedStart + frames > expected.getNumSamples())
        return ::testing::AssertionFailure() << frames << " frames are not there to compare";

    for (int ch = 0; ch < sample.getNumChannels(); ++ch)
        for (int i = 0; i < frames; ++i)
            if (sample.getSample (ch, start + i) != expected.getSample (ch, expectedStart + i))
                return ::testing::AssertionFailure() << "channel " << ch << " differs at frame " << start + i;

    return ::testing::AssertionSuccess();
}

juce::int64 oggGranule (const juce::MemoryBlock& stream, const LyingAudioFiles::OggPage& page)
{
    return (juce::int64) juce::ByteOrder::littleEndianInt64 (static_cast<const uint8_t*> (stream.getData()) + page.start + 6);
}

juce::MemoryBlock bytesOf (const juce::MemoryBlock& stream, size_t start, size_t end)
{
    return juce::MemoryBlock (static_cast<const char*> (stream.getData()) + start, end - start);
}
} // namespace

TEST_F (SampleLoader, ChainedOggLoadsTheLinksThatKeepTheFirstLinksLayout)
{
    // Streams joined end to end, as `cat a.ogg b.ogg` or a stream recorder makes them: each link
    // written on its own, with a serial number of its own. Links that keep the first one's channel
    // count and rate play on; the sample ends where one changes them (JUCE's reader copied the
    // first link's channel count out of every link, and crashed on one with fewer).
    juce::OggVorbisAudioFormat format;
    const auto link = [&format] (int channels, int frames, double rate)
    { return LyingAudioFiles::encodedTone (format, channels, frames, 16, rate); };
    const auto stereo = link (2, 20000, 44100.0);
    const auto otherStereo = link (2, 15000, 44100.0);
    const auto mono = link (1, 12000, 44100.0);
    const auto sixChannels = link (6, 20000, 44100.0);
    const auto stereoAt48k = link (2, 12000, 48000.0);
    const auto otherStereoSameSerial = LyingAudioFiles::oggWithSerialNumber (
        otherStereo, juce::ByteOrder::littleEndianInt (static_cast<const char*> (stereo.getData()) + 14));

    const struct
    {
        const char* name;
        std::vector<const juce::MemoryBlock*> links;
        size_t linksLoaded;
        int channels;
        double rate;
    } cases[] = {
        { "stereo, stereo", { &stereo, &otherStereo }, 2, 2, 44100.0 },
        { "stereo, mono", { &stereo, &mono }, 1, 2, 44100.0 },
        { "6 channels, stereo", { &sixChannels, &stereo }, 1, 2, 44100.0 },
        { "6 channels, mono", { &sixChannels, &mono }, 1, 2, 44100.0 },
        { "stereo, mono, stereo", { &stereo, &mono, &otherStereo }, 1, 2, 44100.0 },
        { "mono, stereo", { &mono, &stereo }, 1, 1, 44100.0 },
        { "44.1 kHz, 48 kHz", { &stereo, &stereoAt48k }, 1, 2, 44100.0 },
        // vorbisfile takes a stream that begins again under the same number for the same link,
        // and would decode it with the first one's codebooks.
        { "stereo, stereo under the same serial number", { &stereo, &otherStereoSameSerial }, 1, 2, 44100.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryBlock chain;
        for (const auto* part : c.links)
            chain.append (part->getData(), part->getSize());

        processor = std::make_unique<TorvaneProcessor>();
        ASSERT_EQ (loadWithinDeadline (*processor, writeBytes ("chain.ogg", chain)), "");

        const auto& sample = Access::sampleBuffer (*processor);
        int start = 0;
        for (size_t i = 0; i < c.linksLoaded; ++i)
        {
            const auto expected = decodedByJuce (*c.links[i]);
            EXPECT_TRUE (sameFrames (sample, start, expected, 0, expected.getNumSamples())) << "link " << i;
            start += expected.getNumSamples();
        }
        expectSampleState (c.channels, start, c.rate, 0.0);
    }
}

TEST_F (SampleLoader, OggChainOfThousandsOfShortLinksLoadsInTimeAndMemoryWithItsSize)
{
    // A stream recorder that starts a new link for every jingle, or a tool that joins short
    // clips: thousands of links of a few hundred frames, each with headers and codebooks of its
    // own (4 KB). vorbisfile, given a stream it can seek in, reads the headers and sets up the
    // codebooks of every link before it decodes a frame: about 84 KB of memory a link, 170 MB for
    // this file of 8 MB. Reading onwards, it sets up one link at a time.
    constexpr int links = 2000;
    juce::OggVorbisAudioFormat format;
    const auto link = LyingAudioFiles::encodedTone (format, 2, 300, 16);
    const auto expected = decodedByJuce (link);

    // Grown by doubling: a sanitizer's allocator copies a block on every reallocation.
    juce::MemoryOutputStream chain ((size_t) links * link.getSize());
    for (uint32_t i = 0; i < (uint32_t) links; ++i)
    {
        const auto numbered = LyingAudioFiles::oggWithSerialNumber (link, i + 1);
        chain.write (numbered.getData(), numbered.getSize());
    }

    const auto file = writeBytes ("chain.ogg", chain.getMemoryBlock());
    const auto cpuStart = std::clock();
    long long peakBytes = 0;
    ASSERT_EQ (loadWithinDeadline (*processor, file, &peakBytes), "");
    EXPECT_LT ((double) (std::clock() - cpuStart) / CLOCKS_PER_SEC, 3.0);
    EXPECT_LT (peakBytes, 2 * file.getSize());

    const auto& sample = Access::sampleBuffer (*processor);
    ASSERT_EQ (sample.getNumSamples(), links * expected.getNumSamples());
    for (int i = 0; i < links; ++i)
        ASSERT_TRUE (sameFrames (sample, i * expected.getNumSamples(), expected, 0, expected.getNumSamples())) << "link " << i;
}

TEST_F (SampleLoader, OggWithADamagedPageHoldsSilenceWhereThePageWas)
{
    // One page in the middle of a stream damaged as a disk or a transfer damages it. libogg skips
    // what is not a valid page and goes on with the next one; what follows the damage stays at
    // the time its granule positions give it, so that a loop keeps its length and its beat, and
    // the lost page's frames are silent. Only the first block decoded after the gap, overlapped
    // with the one before it, differs from the stream's own audio: half a long block on either
    // side of the block boundary, 1024 frames at most for this encoder.
    constexpr int overlap = 1024;
    juce::OggVorbisAudioFormat format;
    const auto clean = LyingAudioFiles::encodedTone (format, 2, 10 * 44100, 16);
    const auto expected = decodedByJuce (clean);
    const auto pages = LyingAudioFiles::oggPages (clean);
    const auto damagedPage = pages.size() / 2;
    const auto page = pages[damagedPage];
    const auto lostFrom = (int) oggGranule (clean, pages[damagedPage - 1]);
    const auto lostTo = (int) oggGranule (clean, page);
    const auto damaged = [&] (size_t offset, char value)
    {
        auto bytes = clean;
        bytes[page.start + offset] = value;
        return bytes;
    };

    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool pageLost;
    } cases[] = {
        { "a lacing value changed", damaged (27, (char) (clean[page.start + 27] ^ 0x10)), true },
        { "the capture pattern broken", damaged (1, 'x'), true },
        { "a byte of its audio changed", damaged (page.size - 10, (char) (clean[page.start + page.size - 10] ^ 0x55)), true },
        { "8 stray bytes before the page",
          LyingAudioFiles::joined ({ bytesOf (clean, 0, page.start), juce::MemoryBlock ("\x12\x34\x56\x78\x9a\xbc\xde\xf0", 8),
                                     bytesOf (clean, page.start, clean.getSize()) }),
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor = std::make_unique<TorvaneProcessor>();
        ASSERT_EQ (loadWithinDeadline (*processor, writeBytes ("damaged.ogg", c.bytes)), "");

        const auto& sample = Access::sampleBuffer (*processor);
        ASSERT_EQ (sample.getNumSamples(), expected.getNumSamples());

        if (! c.pageLost)
        {
            EXPECT_TRUE (sameFrames (sample, 0, expected, 0, expected.getNumSamples()));
            continue;
        }

        EXPECT_TRUE (sameFrames (sample, 0, expected, 0, lostFrom));
        EXPECT_EQ (sample.getMagnitude (lostFrom, lostTo - lostFrom), 0.0f);
        EXPECT_GT (sample.getMagnitude (lostTo, overlap), 0.0f);
        EXPECT_TRUE (sameFrames (sample, lostTo + overlap, expected, lostTo + overlap, expected.getNumSamples() - lostTo - overlap));
    }
}

TEST_F (SampleLoader, OggGranulePositionsPlaceTheAudio)
{
    // Granule positions say where a page's audio stands. A stream recorded from the middle of a
    // broadcast starts far from zero, which places nothing before its first frame; positions that
    // jump forward within a stream without a lost page (a recorder that dropped audio and went on
    // numbering its pages) place the audio after the jump later, and silence fills the gap. The
    // jump shows once the page's last packet is decoded, so the page's earlier frames come before
    // the silence: at most a page of audio stands early.
    juce::OggVorbisAudioFormat format;
    const auto clean = LyingAudioFiles::encodedTone (format, 2, 10 * 44100, 16);
    const auto expected = decodedByJuce (clean);
    const auto pages = LyingAudioFiles::oggPages (clean);
    const auto jumpPage = pages.size() / 2;
    const auto jumpFrom = (int) oggGranule (clean, pages[jumpPage - 1]);
    const auto jumpTo = (int) oggGranule (clean, pages[jumpPage]);
    const auto jump = jumpTo - jumpFrom;

    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        int silence;
    } cases[] = {
        // The first two pages hold the headers.
        { "starting a day's worth of frames from zero", LyingAudioFiles::oggWithGranulesMoved (clean, 2, (juce::int64) 44100 * 86400), 0 },
        { "jumping forward by a page's frames", LyingAudioFiles::oggWithGranulesMoved (clean, jumpPage, jump), jump },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor = std::make_unique<TorvaneProcessor>();
        ASSERT_EQ (loadWithinDeadline (*processor, writeBytes ("moved.ogg", c.bytes)), "");

        const auto& sample = Access::sampleBuffer (*processor);
        ASSERT_EQ (sample.getNumSamples(), expected.getNumSamples() + c.silence);
        EXPECT_TRUE (sameFrames (sample, 0, expected, 0, jumpFrom));
        EXPECT_TRUE (sameFrames (sample, jumpTo + c.silence, expected, jumpTo, expected.getNumSamples() - jumpTo));

        int silentFrames = 0;
        for (int i = jumpFrom; i < jumpTo + c.silence; ++i)
            silentFrames += sample.getMagnitude (i, 1) == 0.0f ? 1 : 0;
        EXPECT_EQ (silentFrames, c.silence);
    }
}

TEST_F (SampleLoader, OggCutOffMidPageAndContinuedLoadsBothParts)
{
    // A recording interrupted in the middle of a page and continued in a new stream, or a stream
    // rip that joins such pieces: the first part up to its last whole page, then all of the
    // second. Cut in pages all over the first part's audio.
    juce::OggVorbisAudioFormat format;
    const auto first = LyingAudioFiles::encodedTone (format, 2, 5 * 44100, 16);
    const auto second = LyingAudioFiles::encodedTone (format, 2, 3 * 44100, 16);
    const auto firstDecoded = decodedByJuce (first);
    const auto secondDecoded = decodedByJuce (second);
    const auto pages = LyingAudioFiles::oggPages (first);

    // The first two pages hold the headers.
    for (size_t cutPage = 3; cutPage < pages.size(); cutPage += juce::jmax ((size_t) 1, pages.size() / 12))
    {
        const auto cut = pages[cutPage].start + pages[cutPage].size / 2;
        SCOPED_TRACE ("cut at byte " + std::to_string (cut) + " of " + std::to_string (first.getSize()));
        processor = std::make_unique<TorvaneProcessor>();
        ASSERT_EQ (loadWithinDeadline (*processor, writeBytes ("continued.ogg", LyingAudioFiles::joined ({ bytesOf (first, 0, cut), second }))), "");

        // Nothing tells how long the lost end of the first part was (its granule position went
        // with the page), so no silence stands for it: the second part follows the first's last
        // decoded frame, which its last whole page's granule position places.
        const auto& sample = Access::sampleBuffer (*processor);
        const auto firstPartFrames = sample.getNumSamples() - secondDecoded.getNumSamples();
        EXPECT_EQ (firstPartFrames, oggGranule (first, pages[cutPage - 1]));
        EXPECT_TRUE (sameFrames (sample, 0, firstDecoded, 0, juce::jmax (0, firstPartFrames - 1024)));
        EXPECT_TRUE (sameFrames (sample, firstPartFrames, secondDecoded, 0, secondDecoded.getNumSamples()));
    }
}

TEST_F (SampleLoader, OggWithManyPagesThatHoldNothingLoadsOrIsRefusedInTimeWithItsSize)
{
    // Pages without a packet are legal and cost a decoder nothing but reading them: hundreds of
    // thousands of the stream's own (10.8 MB at 400,000) load whole. So do ones a tool put in
    // without numbering them into the stream, each of which libogg takes for a lost page: JUCE's
    // reader bisected the file at every such gap, going back over the empty pages 64 KB at a
    // time (seconds for 400,000 before the last page), and, given their granule position, found
    // nothing and read on at the end of the file, which ended the sample there. So are logical
    // streams of one empty page each, beside the Vorbis one; vorbisfile searched a list of their
    // serial numbers for every one it added, seconds for a few MB of them, so no more than a real
    // file carries side by side are taken: such a first link is refused, a later one ends the
    // sample. The processor time bound is many times what these loads take, so that a sanitizer
    // build stays far below it.
    juce::OggVorbisAudioFormat format;
    const auto clean = LyingAudioFiles::encodedTone (format, 2, 66150, 16);
    const auto second = LyingAudioFiles::encodedTone (format, 2, 20000, 16);
    const auto expected = decodedByJuce (clean);
    const auto pages = LyingAudioFiles::oggPages (clean);

    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool loads;
    } cases[] = {
        { "400,000 after the headers", LyingAudioFiles::oggWithEmptyPages (clean, 2, 400000), true },
        { "400,000 between audio pages", LyingAudioFiles::oggWithEmptyPages (clean, pages.size() / 2 + 1, 400000), true },
        { "400,000 before the last page", LyingAudioFiles::oggWithEmptyPages (clean, pages.size() - 1, 400000), true },
        { "400,000 before the last page, numbered like it",
          LyingAudioFiles::oggWithEmptyPages (clean, pages.size() - 1, 400000, LyingAudioFiles::EmptyPages::numberedLikeTheNextPage), true },
        { "20,000 before the last page, numbered like it, with the granule position before them",
          LyingAudioFiles::oggWithEmptyPages (clean, pages.size() - 1, 20000, LyingAudioFiles::EmptyPages::numberedLikeTheNextPage, true), true },
        { "200,000 streams before the Vorbis one", LyingAudioFiles::oggAfterEmptyStreams (clean, 200000), false },
        { "200,000 streams beside a second link",
          LyingAudioFiles::joined ({ clean, LyingAudioFiles::oggAfterEmptyStreams (second, 200000) }), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeBytes ("empty-pages.ogg", c.bytes);
        processor = std::make_unique<TorvaneProcessor>();

        const auto cpuStart = std::clock();
        const auto result = loadWithinDeadline (*processor, file);
        EXPECT_LT ((double) (std::clock() - cpuStart) / CLOCKS_PER_SEC, 3.0);

        if (! c.loads)
        {
            EXPECT_EQ (result, "Unsupported format: empty-pages.ogg");
            continue;
        }

        ASSERT_EQ (result, "");
        const auto& sample = Access::sampleBuffer (*processor);
        ASSERT_EQ (sample.getNumSamples(), expected.getNumSamples());
        EXPECT_TRUE (sameFrames (sample, 0, expected, 0, expected.getNumSamples()));
    }
}

TEST_F (SampleLoader, OggReaderReadsOnwardsThroughJucesReaderInterface)
{
    // What the loader's Ogg format hands to any other user of a reader: the whole stream read in
    // pieces is JUCE's decode, and a read anywhere but onwards fails with silence.
    juce::OggVorbisAudioFormat format;
    const auto stream = LyingAudioFiles::encodedTone (format, 2, 30011, 16);
    const auto expected = decodedByJuce (stream);

    SequentialOggFormat sequential;
    std::unique_ptr<juce::AudioFormatReader> reader (sequential.createReaderFor (new juce::MemoryInputStream (stream, false), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, expected.getNumSamples());

    juce::AudioBuffer<float> pieces (2, expected.getNumSamples());
    for (int start = 0; start < pieces.getNumSamples(); start += 7000)
        EXPECT_TRUE (reader->read (&pieces, start, juce::jmin (7000, pieces.getNumSamples() - start), start, true, true));
    EXPECT_TRUE (sameFrames (pieces, 0, expected, 0, expected.getNumSamples()));

    juce::AudioBuffer<float> back (2, 100);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (back.getWritePointer (ch), 1.0f, 100);
    EXPECT_FALSE (reader->read (&back, 0, 100, 0, true, true));
    EXPECT_EQ (back.getMagnitude (0, 100), 0.0f);

    // Text under the name: no reader, and the stream deleted or kept as asked.
    juce::MemoryBlock text ("just some notes", 15);
    EXPECT_EQ (sequential.createReaderFor (new juce::MemoryInputStream (text, false), true), nullptr);
    juce::MemoryInputStream kept (text, false);
    EXPECT_EQ (sequential.createReaderFor (&kept, false), nullptr);
}
