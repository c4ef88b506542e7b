#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** Decodes an Ogg Vorbis stream from its first frame to its last with vorbisfile, the library
    JUCE's own Ogg reader uses, handing out the same samples, and tells where the audio ends.

    JUCE's reader (JUCE 7) falls short on files people make. It takes the channel count from the
    first link of a chained stream and copies that many channels from every later link, reading
    channels a link with fewer does not have. At a gap in the stream (a damaged page) it fills the
    rest of its 4096-frame block with zeros and then seeks: a bisection of the file, which may read
    up to the end of the data and so look like the end of the audio, and which a file with many
    pages that hold nothing makes cost time with its size at every gap. And it never tells where
    the audio ends, only what the last page claims.

    This reader decodes onwards only, from the start of the audio, and never seeks after that:
    after a gap it goes on with the audio that follows, as vorbisfile resumes there; it stops at a
    link whose layout differs from the first link's; and it counts what it delivers. */
class SequentialOggReader : public juce::AudioFormatReader
{
public:
    /** A reader for the stream, which it owns from then on, or null when vorbisfile does not take
        the stream for Vorbis (the stream then deleted or not, as an AudioFormat is asked to). */
    static std::unique_ptr<SequentialOggReader> open (juce::InputStream* in, const juce::String& nameOfFormat,
                                                      bool deleteStreamIfOpeningFails);

    ~SequentialOggReader() override;

    /** Decodes the next `numFrames` frames into the channels given (null ones skipped; the
        first channels of the stream, as many as there are pointers). Returns how many frames it
        delivered, fewer only where the audio has ended. */
    int readNext (float* const* destChannels, int numDestChannels, int numFrames);

    /** Reads onwards from where the last read ended; a read from anywhere else delivers silence
        and fails. */
    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    struct Decoder;

    SequentialOggReader (juce::InputStream* in, const juce::String& nameOfFormat);

    std::unique_ptr<Decoder> decoder;
    juce::int64 nextFrame = 0;
    bool ended = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequentialOggReader)
};
