// Sample loader of TorvaneProcessor: decodes a whole file on the message thread and swaps it in
// under the spin lock that the audio thread tries once per block.
#include "TorvaneProcessor.h"

#include <cmath>
#include <limits>
#include <new>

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

/** The decoded sample, or an empty buffer when its memory cannot be had. */
juce::AudioBuffer<float> allocateSample (int channels, int length)
{
    try
    {
        juce::AudioBuffer<float> buffer (channels, length);
        buffer.clear();
        return buffer;
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}
} // namespace

juce::String TorvaneProcessor::loadSample (const juce::File& file)
{
    if (! file.existsAsFile())
        return "File not found: " + file.getFullPathName();

    const std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));

    if (reader == nullptr)
        return "Unsupported format: " + file.getFileName();

    const auto readerLength = reader->lengthInSamples;

    if (readerLength <= 0)
        return "Empty file: " + file.getFileName();

    // A header can claim more samples than one buffer can count; such a file is refused rather
    // than read as a truncated count.
    if (readerLength > std::numeric_limits<int>::max())
        return "File too large: " + file.getFileName();

    const auto length = (int) readerLength;
    const int channels = reader->numChannels > 1 ? 2 : 1;

    // Decoded before the lock is taken: the audio thread only ever waits for the swap, and skips
    // the sample for one block when it meets the lock held.
    auto decoded = allocateSample (channels, length);

    if (decoded.getNumSamples() != length)
        return "File too large: " + file.getFileName();

    // Samples the reader cannot deliver stay zero; a short read still plays.
    reader->read (&decoded, 0, length, 0, true, channels == 2);

    const auto rate = playableRate (reader->sampleRate);

    {
        const juce::SpinLock::ScopedLockType lock (sampleLock);
        sampleBuffer = std::move (decoded);
        sampleFileRate = rate;
        samplePosition = 0.0;
    }

    sampleLoaded.store (true);
    samplePlaying.store (true);

    // The previous sample left the lock inside `decoded`; it is freed here, outside it, and the
    // reader after it.
    decoded = {};
    return {};
}
