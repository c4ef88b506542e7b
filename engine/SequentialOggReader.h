#pragma once

#include "OggPageWalk.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

/** Decodes an Ogg Vorbis stream from its first frame to its last with vorbisfile, the library
    JUCE's own Ogg reader uses, handing out the same samples, and tells where the audio ends.

    JUCE's reader (JUCE 7) falls short on files people make. It takes the channel count from the
    first link of a chained stream and copies that many channels from every later link, reading
    channels a link with fewer does not have. At a gap in the stream (a damaged page) it fills the
    rest of its 4096-frame block with zeros and then seeks: a bisection of the file, which may read
    up to the end of the data and so look like the end of the audio, and which a file with many
    pages that hold nothing makes cost time with its size at every gap. It opens a file as
    seekable, so vorbisfile reads the headers and codebooks of every link before the first frame.
    And it never tells where the audio ends, only what the last page claims.

    This reader shows vorbisfile the stream as one it cannot seek in, from the start of the audio
    to the end of the data an OggPageWalk found: vorbisfile then sets up each link as it meets it
    and frees the one before, and never seeks. It stops at a link whose layout differs from the
    first link's, and counts what it delivers.

    Where pages are lost (vorbisfile reports a hole, or the granule positions jump forward within
    a link), the frames after the loss stand where their granule positions put them, as far as
    vorbisfile's own position shows: silence takes the place of the lost frames. vorbisfile's
    position follows a page's granule position only once it has decoded the page's last packet,
    so the frames after a hole are held back until then. */
class SequentialOggReader : public juce::AudioFormatReader
{
public:
    /** A reader for the stream, which it owns from then on, or null when the walk found no stream
        or vorbisfile does not take it for Vorbis (the stream then deleted or not, as an
        AudioFormat is asked to). The walk is of the stream from its current position. */
    static std::unique_ptr<SequentialOggReader> open (juce::InputStream* in, const juce::String& nameOfFormat,
                                                      const OggPageWalk::Result& walked, bool deleteStreamIfOpeningFails);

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

    /** Decodes the next packet's frames into `pending`, or notes a hole or the end. */
    void decodeMore();

    void hold();
    void release (juce::int64 silence);
    juce::int64 boundedSilence (juce::int64 from, juce::int64 to);
    void appendPending (float* const* frames, int count);
    int takePending (float* const* destChannels, int numDestChannels, int start, int numFrames);

    std::unique_ptr<Decoder> decoder;
    std::vector<juce::int64> linkLengths;
    juce::int64 nextFrame = 0;
    bool ended = false;

    // Where vorbisfile's position says the next frame of the current link stands.
    int link = -1;
    juce::int64 expected = 0;

    // A link's first granule position sets where its frames start (a stream recorded from the
    // middle starts far from zero); vorbisfile's position shows it once the first page's last
    // packet is decoded, which has happened when it has read a page past `originPage`.
    bool originSettled = false;
    juce::int64 originPage = -1;

    // After a hole: where the frames would have gone on, and the page past which vorbisfile's
    // position shows where the held frames stand.
    bool holding = false;
    juce::int64 holeAt = 0;
    juce::int64 anchorPage = -1;
    size_t heldFrom = 0;

    // Frames decoded but not handed out, with silence to put in before some of them: the frames
    // from `heldFrom` on wait while `holding`.
    std::vector<std::vector<float>> pending;
    size_t pendingRead = 0;
    std::vector<std::pair<size_t, juce::int64>> silences;

    // A file's bytes bound the silence it can make up, however far its granules jump.
    juce::int64 silenceLeft = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequentialOggReader)
};
