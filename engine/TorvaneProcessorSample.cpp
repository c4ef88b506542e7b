// Sample loader of TorvaneProcessor: decodes a whole file on the message thread and swaps it in
// under the spin lock that the audio thread tries once per block.
#include "EndWatchingInputStream.h"
#include "OggPageWalk.h"
#include "SequentialOggFormat.h"
#include "TorvaneProcessor.h"

#include <functional>
#include <limits>
#include <new>
#include <optional>

#if ! JUCE_WINDOWS
 #include "FileDescriptorInputStream.h"
#endif

namespace
{
/** The audio thread steps through the sample at file rate / device rate per output sample and
    wraps the position by subtracting the length, one length per pass. A WAV header can claim up to
    4.29 GHz, and a short sample at such a rate keeps that wrap busy for tens of thousands of passes
    per output sample (forever at an infinite rate), so a rate beyond any real file is read like a
    missing one. */
constexpr double highestFileRate = 1.0e6;
constexpr double fallbackFileRate = 44100.0;

double playableRate (double readerRate) noexcept
{
    return readerRate > 0.0 && readerRate <= highestFileRate ? readerRate : fallbackFileRate;
}

/** Whether a format or reader's name is that of one of JUCE's formats. */
template <typename Format>
bool isNamed (const juce::String& formatName)
{
    static const auto name = Format().getFormatName();
    return formatName == name;
}

/** JUCE's WAV and AIFF readers give every frame the same number of bytes, so the file's size
    bounds how many frames it can hold. */
bool hasFixedSizeFrames (const juce::AudioFormatReader& reader)
{
    return isNamed<juce::WavAudioFormat> (reader.getFormatName()) || isNamed<juce::AiffAudioFormat> (reader.getFormatName());
}

/** JUCE's PCM readers (WAV, AIFF) copy whole frames through a 5760-byte buffer: a header that
    claims wider frames makes them loop forever without progress. JUCE's AIFF reader also divides
    by a frame size that rounds down to no bytes below 8 bits (its WAV reader counts such a file as
    empty instead), while the FLAC reader decodes 4-bit frames exactly. No real file comes near
    1024 channels of 32 bits. */
bool hasReadableFrames (const juce::AudioFormatReader& reader)
{
    const auto frameBits = (juce::int64) reader.numChannels * (juce::int64) reader.bitsPerSample;
    return frameBits <= 1024 * 32 && (frameBits >= 8 || ! isNamed<juce::AiffAudioFormat> (reader.getFormatName()));
}

/** libFLAC skips ID3v2 tags by the size they state and then searches the rest of the file for the
    stream marker, however far it lies: 2 GB of zeros under a .flac name took it seconds to refuse.
    Here the marker is looked for the same way, but within a window at the start far wider than
    anything a real file puts before it. The search may find markers libFLAC would not (it
    restarts its match one byte late); the reader still decides about those. */
bool mayHoldFlacStream (juce::InputStream& in)
{
    constexpr int window = 1 << 20;
    juce::BufferedInputStream bytes (&in, 4096, false);
    juce::uint32 lastFour = 0;

    for (int scanned = 0; scanned < window && ! bytes.isExhausted(); ++scanned)
    {
        lastFour = (lastFour << 8) | (juce::uint8) bytes.readByte();

        if (lastFour == juce::ByteOrder::bigEndianInt ("fLaC"))
            return true;

        if ((lastFour & 0xffffff) == (juce::ByteOrder::bigEndianInt ("ID3") >> 8))
        {
            // Two bytes of version and one of flags, then the tag's size in 7-bit digits.
            bytes.skipNextBytes (3);
            juce::int64 tagSize = 0;
            for (int i = 0; i < 4; ++i)
                tagSize = (tagSize << 7) | ((juce::uint8) bytes.readByte() & 0x7f);

            scanned += 7;
            lastFour = 0;
            bytes.setPosition (bytes.getPosition() + tagSize);
        }
    }

    return false;
}

using StreamOpener = std::function<std::unique_ptr<juce::InputStream>()>;

/** The first registered format that claims the file's extension and opens it, as
    AudioFormatManager::createReaderFor (File) picks it, read through a stream that tells when the
    reader has used up the file. Every format tried gets a stream of its own from `open`. A format
    that claims the file but refuses it for a reason of its own names it in `refusal`. */
std::unique_ptr<juce::AudioFormatReader> createWatchedReader (juce::AudioFormatManager& formats, const juce::File& file,
                                                              const StreamOpener& open, EndWatchingInputStream*& stream,
                                                              juce::String& refusal)
{
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);

        if (! format->canHandleFile (file))
            continue;

        if (auto in = open())
        {
            auto watched = std::make_unique<EndWatchingInputStream> (std::move (in));
            auto* watchedStream = watched.get();

            if (isNamed<juce::FlacAudioFormat> (format->getFormatName()))
            {
                const auto marked = mayHoldFlacStream (*watched);
                watched->setPosition (0);

                if (! marked)
                    continue;
            }

            std::unique_ptr<juce::AudioFormatReader> reader;

            if (isNamed<juce::OggVorbisAudioFormat> (format->getFormatName()))
            {
                const auto walked = OggPageWalk::walk (*watched);
                watched->setPosition (0);

                if (walked.outcome == OggPageWalk::Outcome::tagsTooLarge)
                    refusal = "Tags too large";

                if (walked.outcome != OggPageWalk::Outcome::stream)
                    continue;

                watched->endDataAt (walked.end);

                // The loader's own Ogg format reads what the walk found without walking again.
                if (auto* sequential = dynamic_cast<SequentialOggFormat*> (format))
                    reader = sequential->createReaderFor (watched.release(), walked, true);
            }

            // The format deletes the stream when it cannot open it and owns it otherwise.
            if (watched != nullptr)
                reader.reset (format->createReaderFor (watched.release(), true));

            if (reader != nullptr)
            {
                stream = watchedStream;
                stream->forgetEarlierAsks();
                return reader;
            }
        }
    }

    return {};
}

/** A cleared buffer, or none when its memory cannot be had. */
std::optional<juce::AudioBuffer<float>> allocateSample (int channels, int length)
{
    try
    {
        juce::AudioBuffer<float> buffer (channels, length);
        buffer.clear();
        return buffer;
    }
    catch (const std::bad_alloc&)
    {
        return std::nullopt;
    }
}

/** Fixed-size frames: the header's count, but never more frames than the file's audio bytes can
    hold. A header can claim gigabytes of frames in a file of a hundred bytes (a converter writing
    to a pipe, which cannot go back to fill in the sizes, claims 0xFFFFFFFF bytes); nothing of the
    file lies beyond its size in frames, and the reader would only have made up samples there:
    zeros, which in an 8-bit file are the lowest value, a full-scale offset rather than silence.
    The bound comes before any size check, so only a sample whose bytes really hold too much is
    refused as too large. */
std::optional<juce::AudioBuffer<float>> decodeFixedSizeFrames (juce::AudioFormatReader& reader, EndWatchingInputStream& stream,
                                                              int channels, juce::int64 ceilingSamples)
{
    // The readers' own frame size, rounded down as they round it.
    const auto frameBytes = juce::jmax ((juce::int64) 1, (juce::int64) reader.numChannels * reader.bitsPerSample / 8);

    // The readers keep the start of their audio to themselves; reading the first frame shows it.
    juce::AudioBuffer<float> firstFrame (channels, 1);
    reader.read (&firstFrame, 0, 1, 0, true, channels == 2);
    const auto audioStart = juce::jmax ((juce::int64) 0, stream.getLastReadStart());

    const auto framesHeldIn = [&] (juce::int64 fileLength)
    {
        return juce::jlimit ((juce::int64) 0, reader.lengthInSamples, (fileLength - audioStart) / frameBytes);
    };

    const auto heldFrames = framesHeldIn (stream.getTotalLength());

    if (heldFrames * channels > ceilingSamples || heldFrames > std::numeric_limits<int>::max())
        return std::nullopt;

    const auto length = (int) heldFrames;
    auto decoded = allocateSample (channels, length);

    if (decoded.has_value())
    {
        reader.read (&*decoded, 0, length, 0, true, channels == 2);

        // A file cut while it was read keeps only the frames its bytes still hold; the reader
        // filled the rest with zeros. Shrinking keeps the storage, so this cannot fail.
        const auto heldLength = (int) juce::jmin ((juce::int64) length, framesHeldIn (stream.getSourceLengthNow()));

        if (heldLength < length)
            decoded->setSize (channels, heldLength, true, false, true);
    }

    return decoded;
}

/** Compressed data: a header's count says nothing about how much audio the file holds, so the
    buffer grows as the decoder delivers and stops where the data ends, at the claimed count at the
    most. Decoding runs in steps; once the reader has asked past the end of the file (or reports a
    failed read), the data ends within that step or, for a reader that decodes ahead, the next, and
    the zeros the reader filled in after it are dropped. The Ogg reader counts what it delivers and
    so ends the data exactly, silence at the end kept. */
std::optional<juce::AudioBuffer<float>> decodeGrowing (juce::AudioFormatReader& reader, EndWatchingInputStream& stream,
                                                      int claimedLength, int channels, juce::int64 ceilingSamples)
{
    constexpr int step = 8192; // above the look-ahead of JUCE's MP3 reader (1152)
    const auto framesUnderCeiling = ceilingSamples / channels;

    // Data that ends at the ceiling is seen to end at most two steps past it.
    const auto mostFramesToDecode = juce::jmin ((juce::int64) claimedLength, framesUnderCeiling + 2 * step);

    // Compressed audio seldom decodes to more than 16 frames per byte of file (32 kbit/s Vorbis
    // makes about 11), so an ordinary file is decoded into its first allocation, and a lying one
    // costs a bounded multiple of its size before it has to prove more.
    constexpr juce::int64 framesPerFileByte = 16;
    const auto firstCapacity = juce::jmax ((juce::int64) step, stream.getTotalLength() * framesPerFileByte);

    auto* sequential = dynamic_cast<SequentialOggReader*> (&reader);
    juce::AudioBuffer<float> buffer;
    int decoded = 0;
    int stepsAfterEnd = -1;
    int endStepStart = 0;

    while (decoded < claimedLength && stepsAfterEnd < 1)
    {
        const auto frames = juce::jmin (step, claimedLength - decoded);

        if (decoded + frames > mostFramesToDecode)
            return std::nullopt;

        if (decoded + frames > buffer.getNumSamples())
        {
            const auto grown = juce::jmax ((juce::int64) decoded + frames, 2 * (juce::int64) buffer.getNumSamples(),
                                           decoded == 0 ? firstCapacity : 0);

            try
            {
                buffer.setSize (channels, (int) juce::jmin (grown, mostFramesToDecode), true, true, false);
            }
            catch (const std::bad_alloc&)
            {
                return std::nullopt;
            }
        }

        // A reader that knows where its audio ends says so itself.
        if (sequential != nullptr)
        {
            float* const destChannels[] = { buffer.getWritePointer (0, decoded), channels == 2 ? buffer.getWritePointer (1, decoded) : nullptr };
            const auto delivered = sequential->readNext (destChannels, channels, frames);
            decoded += delivered;

            if (delivered < frames)
                break;

            continue;
        }

        const auto delivered = reader.read (&buffer, decoded, frames, decoded, true, channels == 2);

        if (stepsAfterEnd >= 0)
            ++stepsAfterEnd;
        else if (! delivered || stream.wasAskedPastTheEnd())
        {
            endStepStart = decoded;
            stepsAfterEnd = delivered ? 0 : 1;
        }

        decoded += frames;
    }

    // Data that ends before the claimed count shows the count wrong, and the zeros after the data
    // made up. A FLAC's count is its header's word, which may claim frames its data never brings (a
    // file of metadata alone), while its reader meets the end of a true file only past the count;
    // the other readers decode ahead of what they deliver and so meet the end of a true file
    // within the count, where silence at the end is real.
    if (stepsAfterEnd >= 0 && (decoded < claimedLength || isNamed<juce::FlacAudioFormat> (reader.getFormatName())))
        while (decoded > endStepStart && buffer.getMagnitude (decoded - 1, 1) == 0.0f)
            --decoded;

    if (decoded > framesUnderCeiling)
        return std::nullopt;

    if (decoded != buffer.getNumSamples())
    {
        // A buffer sized by a count that proved a little high (an Ogg file whose last audio is
        // damaged) keeps its storage: moving the sample would hold it twice for a moment. One
        // that proved far too large gives the rest back.
        const auto keepStorage = buffer.getNumSamples() - decoded <= buffer.getNumSamples() / 8;

        try
        {
            buffer.setSize (channels, decoded, true, false, keepStorage);
        }
        catch (const std::bad_alloc&)
        {
            return std::nullopt;
        }
    }

    return buffer;
}
} // namespace

juce::String TorvaneProcessor::loadSample (const juce::File& file)
{
    return loadSample (file, decodedSampleCeiling);
}

juce::String TorvaneProcessor::loadSample (const juce::File& file, juce::int64 ceilingSamples)
{
    if (! file.existsAsFile())
        return "File not found: " + file.getFullPathName();

   #if JUCE_WINDOWS
    const StreamOpener open = [&file]() -> std::unique_ptr<juce::InputStream> { return file.createInputStream(); };
   #else
    // Opened once, and only what was opened decides and is read: a FIFO, a device, or another file
    // put at the path while this runs cannot make the load wait or read something else.
    const auto opened = FileDescriptorInputStream::openRegularFile (file);

    if (opened == nullptr)
        return "Unsupported format: " + file.getFileName();

    const StreamOpener open = [&opened]() -> std::unique_ptr<juce::InputStream> { return opened->createSibling(); };
   #endif

    EndWatchingInputStream* stream = nullptr;
    juce::String refusal = "Unsupported format";
    const auto reader = createWatchedReader (formatManager, file, open, stream, refusal);

    if (reader == nullptr || ! hasReadableFrames (*reader))
        return refusal + ": " + file.getFileName();

    const auto readerLength = reader->lengthInSamples;

    if (readerLength <= 0)
        return "Empty file: " + file.getFileName();

    const int channels = reader->numChannels > 1 ? 2 : 1;

    // Decoded before the lock is taken, so the lock is held only for the swap; a block that meets
    // it held plays without the sample and never waits. A compressed file's count beyond what one
    // buffer can count is a claim like any other: decoding stops where its data ends, and the
    // ceiling, far below that count, refuses a sample that really is that large.
    auto decoded = hasFixedSizeFrames (*reader)
                     ? decodeFixedSizeFrames (*reader, *stream, channels, ceilingSamples)
                     : decodeGrowing (*reader, *stream, (int) juce::jmin (readerLength, (juce::int64) std::numeric_limits<int>::max()),
                                      channels, ceilingSamples);

    if (! decoded.has_value())
        return "File too large: " + file.getFileName();

    if (decoded->getNumSamples() == 0)
        return "Empty file: " + file.getFileName();

    const auto rate = playableRate (reader->sampleRate);

    {
        const juce::SpinLock::ScopedLockType lock (sampleLock);
        sampleBuffer = std::move (*decoded);
        sampleFileRate = rate;
        samplePosition = 0.0;
    }

    sampleLoaded.store (true);
    samplePlaying.store (true);

    // The previous sample left the lock inside `decoded`; it is freed here, outside it, and the
    // reader after it.
    decoded.reset();
    return {};
}
