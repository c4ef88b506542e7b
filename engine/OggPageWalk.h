#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Finds how much of a file vorbisfile should be shown, walking the Ogg pages from the first one
    and checking each as libogg does (capture pattern, version, checksum).

    vorbisfile reads on through whatever follows a stream, looking for more pages in it (noise,
    or gigabytes of zeros filling a file), and it gathers a whole packet in memory before it looks
    at it. So the pages are walked here first: the data ends after the last page that can be
    found, where only junk follows. Where the pages stop following one another (a damaged page,
    stray bytes, a recording cut off and continued) the walk looks for the next valid page over a
    bounded gap, as libogg resynchronises, and goes on from there.

    A chained stream (links joined end to end) goes on across links that keep the first link's
    channel count and rate: the sample takes its layout from the first link, so the data ends
    where a link changes it. It ends too at a link that carries more logical streams side by side
    than any real file, which vorbisfile takes time for out of proportion to their bytes, and at
    one that vorbisfile would not decode as a link of its own (no Vorbis stream, or the serial
    number of the link before); a first link like that leaves no stream.

    The walk also tells how long each link it keeps claims to be, by the last granule position
    of its Vorbis stream: vorbisfile finds that only by reading every link's headers before it
    decodes anything, which for a chain of thousands of short links costs seconds and the
    codebooks of every link in memory at once. */
class OggPageWalk
{
public:
    enum class Outcome
    {
        stream,        // data up to `end` is the stream to decode
        noStream,      // no valid page near the start, or no link to take
        tagsTooLarge,  // a comment header beyond `largestPacket`
    };

    struct Result
    {
        Outcome outcome;
        juce::int64 end;                      // where the data ends, for a stream
        std::vector<juce::int64> linkLengths; // the frames each link kept claims, in order

        /** The frames the links kept claim in all. */
        juce::int64 claimedLength() const noexcept;
    };

    /** Walks `in` from its current position to its end. */
    static Result walk (juce::InputStream& in);

    /** vorbisfile gathers a packet whole in memory, and unpacking a comment header copies it
        again. The largest real packets are comment headers carrying a picture (base64 makes a
        30 MB picture 40 MB); a packet beyond this refuses the file. */
    static constexpr juce::int64 largestPacket = (juce::int64) 64 << 20;

    /** How far past the end of the last valid page the next one is looked for: several of the
        largest pages, wider than a damaged page with some bytes around it, while the junk after a
        stream (noise, zeros filling a file) costs only this much to read. */
    static constexpr juce::int64 largestGap = (juce::int64) 256 << 10;

    /** The page checksum: CRC-32 with the polynomial 0x04C11DB7, unreflected, no final inversion,
        over the page with its checksum field zeroed. */
    static juce::uint32 pageChecksum (const juce::uint8* page, size_t size) noexcept;
};
