#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

/** Audio files whose headers claim far more audio than their bytes hold, one per basic format:
    the loader must size its memory by what the file really holds; and the bytes that taggers and
    other programs put before audio. Shared by the loader tests and the fuzzers' seeds. */
namespace LyingAudioFiles
{
/** A 144-byte 16-bit stereo WAV whose data chunk claims 0xFFFFFFF0 bytes (over a billion frames);
    100 bytes of it are sound. */
inline juce::MemoryBlock wav()
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (136);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);          // PCM
    out.writeShort (2);          // channels
    out.writeInt (44100);
    out.writeInt (44100 * 4);
    out.writeShort (4);          // bytes per frame
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt ((int) 0xfffffff0u);
    for (int i = 0; i < 100; ++i)
        out.writeByte ((char) (i * 37));
    return out.getMemoryBlock();
}

/** A 16-bit stereo AIFF whose header and sound chunk both claim 0x7FFFFFF0 frames; 100 frames of
    it are sound. */
inline juce::MemoryBlock aiff()
{
    const uint8_t rate44100[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian (0x7ffffff0);
    out.write ("AIFFCOMM", 8);
    out.writeIntBigEndian (18);
    out.writeShortBigEndian (2);
    out.writeIntBigEndian (0x7ffffff0);
    out.writeShortBigEndian (16);
    out.write (rate44100, sizeof (rate44100));
    out.write ("SSND", 4);
    out.writeIntBigEndian (0x7ffffff0);
    out.writeIntBigEndian (0); // offset
    out.writeIntBigEndian (0); // block size
    for (int i = 0; i < 400; ++i)
        out.writeByte ((char) (i * 37));
    return out.getMemoryBlock();
}

/** A noisy tone of the given length written by one of JUCE's writers; the noise keeps the Ogg
    encoder from fitting the whole file into one page. */
inline juce::MemoryBlock encodedTone (juce::AudioFormat& format, int channels, int frames, int bits, double rate = 44100.0)
{
    juce::MemoryBlock encoded;
    {
        auto stream = std::make_unique<juce::MemoryOutputStream> (encoded, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, (unsigned int) channels, bits, {}, 0));
        if (writer == nullptr)
            return {};
        stream.release();

        juce::AudioBuffer<float> tone (channels, frames);
        juce::Random noise (1);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                tone.setSample (c, i, 0.4f * std::sin ((float) i * 0.05f * (float) (c + 1)) + 0.2f * noise.nextFloat() + 0.01f);
        writer->writeFromAudioSampleBuffer (tone, 0, frames);
    }
    return encoded;
}

/** A FLAC of `frames` stereo frames whose stream header claims 0x7FFFFFF0. */
inline juce::MemoryBlock flac (int frames = 1000)
{
    juce::FlacAudioFormat format;
    auto bytes = encodedTone (format, 2, frames, 24);

    // The 36-bit total sample count ends the 18th byte of the stream info, which starts at 8.
    auto* data = static_cast<uint8_t*> (bytes.getData());
    data[21] &= 0xf0;
    juce::ByteOrder::bigEndian24BitToChars (0x7fffff, data + 22);
    data[25] = 0xf0;
    return bytes;
}

/** The checksum of an Ogg page: CRC-32 with the polynomial 0x04C11DB7, unreflected, over the page
    with its checksum field zeroed. */
inline uint32_t oggPageChecksum (const uint8_t* page, size_t size)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= (uint32_t) (i >= 22 && i < 26 ? 0 : page[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

/** Where a page of an Ogg stream starts, and its size. */
struct OggPage
{
    size_t start, size;
};

/** The pages of a well-formed Ogg stream, in order. */
inline std::vector<OggPage> oggPages (const juce::MemoryBlock& stream)
{
    const auto* data = static_cast<const uint8_t*> (stream.getData());
    std::vector<OggPage> pages;
    for (size_t at = 0; at + 27 <= stream.getSize();)
    {
        size_t size = 27 + data[at + 26];
        for (int i = 0; i < data[at + 26]; ++i)
            size += data[at + 27 + (size_t) i];
        pages.push_back ({ at, size });
        at += size;
    }
    return pages;
}

inline void setOggPageChecksum (uint8_t* page, size_t size)
{
    const auto crc = oggPageChecksum (page, size);
    for (int i = 0; i < 4; ++i)
        page[22 + i] = (uint8_t) (crc >> (8 * i));
}

/** One page as a muxer writes it, checksum included. */
inline juce::MemoryBlock oggPage (uint8_t flags, juce::int64 granule, uint32_t serial, uint32_t sequence,
                                  const std::vector<uint8_t>& lacing, const void* body, size_t bodyBytes)
{
    juce::MemoryOutputStream page;
    page.write ("OggS", 4);
    page.writeByte (0);
    page.writeByte ((char) flags);
    page.writeInt64 (granule);
    page.writeInt ((int) serial);
    page.writeInt ((int) sequence);
    page.writeInt (0);
    page.writeByte ((char) lacing.size());
    page.write (lacing.data(), lacing.size());
    page.write (body, bodyBytes);
    auto bytes = page.getMemoryBlock();
    setOggPageChecksum (static_cast<uint8_t*> (bytes.getData()), bytes.getSize());
    return bytes;
}

/** An Ogg Vorbis of `frames` stereo frames whose last page claims to end at 0x7FFFFFF0; the
    reader takes its length from there. */
inline juce::MemoryBlock ogg (int frames = 44100)
{
    juce::OggVorbisAudioFormat format;
    auto bytes = encodedTone (format, 2, frames, 16);
    const auto last = oggPages (bytes).back();
    auto* page = static_cast<uint8_t*> (bytes.getData()) + last.start;

    // The granule position: 8 bytes, little-endian.
    const juce::int64 claimedEnd = 0x7ffffff0;
    for (int i = 0; i < 8; ++i)
        page[6 + i] = (uint8_t) (claimedEnd >> (8 * i));

    setOggPageChecksum (page, last.size);
    return bytes;
}

/** How pages that hold nothing are put into a stream: on from the stream's own numbers, with no
    granule position, the pages after them numbered on too, as a muxer writes them; or as a tool
    that only inserts pages does, all with the number of the page they go before and the granule
    position of the page before them, the stream's own pages left as they were, so that libogg
    takes each of them for a page lost before it. */
enum class EmptyPages
{
    numberedOn,
    numberedLikeTheNextPage,
};

/** `stream` with `count` pages that hold nothing put in before its page `before`. */
inline juce::MemoryBlock oggWithEmptyPages (const juce::MemoryBlock& stream, size_t before, int count,
                                            EmptyPages how = EmptyPages::numberedOn, bool granuleOfThePageBefore = false)
{
    const auto pages = oggPages (stream);
    const auto* data = static_cast<const uint8_t*> (stream.getData());
    const auto at = pages[before].start;
    const auto serial = juce::ByteOrder::littleEndianInt (data + at + 14);
    const auto sequence = juce::ByteOrder::littleEndianInt (data + at + 18);
    const auto renumber = how == EmptyPages::numberedOn;
    const auto granule = granuleOfThePageBefore ? (juce::int64) juce::ByteOrder::littleEndianInt64 (data + pages[before - 1].start + 6) : -1;

    juce::MemoryOutputStream out;
    out.write (data, at);
    for (int i = 0; i < count; ++i)
    {
        const auto page = oggPage (renumber ? data[at + 5] & 1 : 0, granule, serial, sequence + (renumber ? (uint32_t) i : 0), {}, nullptr, 0);
        out.write (page.getData(), page.getSize());
    }

    for (auto i = before; i < pages.size(); ++i)
    {
        juce::MemoryBlock page (data + pages[i].start, pages[i].size);
        auto* header = static_cast<uint8_t*> (page.getData());
        if (renumber)
        {
            const auto renumbered = juce::ByteOrder::littleEndianInt (header + 18) + (uint32_t) count;
            for (int b = 0; b < 4; ++b)
                header[18 + b] = (uint8_t) (renumbered >> (8 * b));
            setOggPageChecksum (header, page.getSize());
        }
        out.write (page.getData(), page.getSize());
    }

    return out.getMemoryBlock();
}

/** `stream` with every page carrying `serial` as its serial number: the same stream as another
    encoding of it would write it, to chain it to others. */
inline juce::MemoryBlock oggWithSerialNumber (const juce::MemoryBlock& stream, uint32_t serial)
{
    auto bytes = stream;
    auto* data = static_cast<uint8_t*> (bytes.getData());
    for (const auto& page : oggPages (bytes))
    {
        for (int b = 0; b < 4; ++b)
            data[page.start + 14 + (size_t) b] = (uint8_t) (serial >> (8 * b));
        setOggPageChecksum (data + page.start, page.size);
    }
    return bytes;
}

/** `stream` with the granule position of every page from its page `from` on moved by `frames`:
    a stream recorded from the middle of a broadcast, whose positions start far from zero, or one
    whose positions jump where a recorder dropped audio but went on numbering its pages. */
inline juce::MemoryBlock oggWithGranulesMoved (const juce::MemoryBlock& stream, size_t from, juce::int64 frames)
{
    auto bytes = stream;
    auto* data = static_cast<uint8_t*> (bytes.getData());
    const auto pages = oggPages (bytes);
    for (auto i = from; i < pages.size(); ++i)
    {
        auto* page = data + pages[i].start;
        const auto granule = (juce::int64) juce::ByteOrder::littleEndianInt64 (page + 6);
        if (granule == -1)
            continue;
        for (int b = 0; b < 8; ++b)
            page[6 + b] = (uint8_t) ((granule + frames) >> (8 * b));
        setOggPageChecksum (page, pages[i].size);
    }
    return bytes;
}

/** `stream` after `count` logical streams of one empty page each, which begins and ends its
    stream at once: all of them in the group of streams that starts where `stream` starts. */
inline juce::MemoryBlock oggAfterEmptyStreams (const juce::MemoryBlock& stream, int count)
{
    const auto serial = juce::ByteOrder::littleEndianInt (static_cast<const char*> (stream.getData()) + 14);
    juce::MemoryOutputStream out;
    for (uint32_t other = 1; other <= (uint32_t) count; ++other)
    {
        const auto page = oggPage (6, 0, serial + other, 0, {}, nullptr, 0);
        out.write (page.getData(), page.getSize());
    }
    out.write (stream.getData(), stream.getSize());
    return out.getMemoryBlock();
}

/** A 1000-frame stereo Ogg Vorbis whose comment header holds one comment of `commentBytes`
    bytes. JUCE's writer takes tags, but libogg grows its packet buffer 256 bytes at a time, which
    under a sanitizer's allocator copies the packet tens of thousands of times; so the pages of a
    small file are taken apart here and the comment packet put in. */
inline juce::MemoryBlock oggWithComment (int commentBytes)
{
    juce::OggVorbisAudioFormat format;
    const auto small = encodedTone (format, 2, 1000, 16);
    const auto* data = static_cast<const uint8_t*> (small.getData());
    const auto pages = oggPages (small);

    // The packets of the first pages: identification, comment, setup.
    std::vector<juce::MemoryBlock> packets (1);
    size_t headerPages = 0;
    while (packets.size() <= 3 && headerPages < pages.size())
    {
        const auto [start, size] = pages[headerPages++];
        const auto segments = (size_t) data[start + 26];
        auto body = start + 27 + segments;
        for (size_t i = 0; i < segments && packets.size() <= 3; ++i)
        {
            const auto lacing = data[start + 27 + i];
            packets.back().append (data + body, lacing);
            body += lacing;
            if (lacing < 255)
                packets.emplace_back();
        }
    }

    // The vendor string kept; one comment of the size asked for, then the framing bit.
    const auto* comment = static_cast<const uint8_t*> (packets[1].getData());
    const auto vendorBytes = juce::ByteOrder::littleEndianInt (comment + 7);
    juce::MemoryOutputStream newComment;
    newComment.write (comment, 11 + vendorBytes);
    newComment.writeInt (1);
    newComment.writeInt (commentBytes);
    newComment.write ("COMMENT=", 8);
    newComment.writeRepeatedByte ('a', (size_t) commentBytes - 8);
    newComment.writeByte (1);
    packets[1] = newComment.getMemoryBlock();

    juce::MemoryOutputStream out;
    const auto serial = juce::ByteOrder::littleEndianInt (data + 14);
    uint32_t sequence = 0;

    const auto writePage = [&] (uint8_t flags, juce::int64 granule, const std::vector<uint8_t>& lacing, const juce::MemoryBlock& body)
    {
        const auto page = oggPage (flags, granule, serial, sequence++, lacing, body.getData(), body.getSize());
        out.write (page.getData(), page.getSize());
    };

    // The identification header alone on the first page, as the stream starts.
    writePage (2, 0, { (uint8_t) packets[0].getSize() }, packets[0]);

    // The comment and setup packets laced across as many pages as they take.
    std::vector<uint8_t> lacing;
    juce::MemoryBlock body;
    bool continues = false;
    for (int p = 1; p <= 2; ++p)
    {
        const auto* bytes = static_cast<const uint8_t*> (packets[(size_t) p].getData());
        auto left = packets[(size_t) p].getSize();
        for (bool last = false; ! last;)
        {
            const auto segment = juce::jmin (left, (size_t) 255);
            last = segment < 255;
            lacing.push_back ((uint8_t) segment);
            body.append (bytes, segment);
            bytes += segment;
            left -= segment;

            if (lacing.size() == 255 || (p == 2 && last))
            {
                writePage (continues ? 1 : 0, last ? 0 : -1, lacing, body);
                continues = ! last;
                lacing.clear();
                body.reset();
            }
        }
    }

    // The audio pages as they were, numbered on.
    for (auto i = headerPages; i < pages.size(); ++i)
    {
        const auto [start, size] = pages[i];
        const auto segments = (size_t) data[start + 26];
        writePage (data[start + 5], (juce::int64) juce::ByteOrder::littleEndianInt64 (data + start + 6),
                   std::vector<uint8_t> (data + start + 27, data + start + 27 + segments),
                   juce::MemoryBlock (data + start + 27 + segments, size - 27 - segments));
    }

    return out.getMemoryBlock();
}

/** An MP3 of `frames` silent 128 kbit/s mono frames whose first frame carries a VBR tag claiming
    1,800,000 frames (over two billion samples). */
inline juce::MemoryBlock mp3 (int frames = 40)
{
    constexpr int frameBytes = 417; // 144 * 128000 / 44100, no padding
    const uint8_t header[4] = { 0xff, 0xfb, 0x90, 0xc4 }; // MPEG-1 layer III, 44.1 kHz, mono

    juce::MemoryOutputStream out;
    for (int frame = 0; frame <= frames; ++frame)
    {
        std::array<uint8_t, frameBytes> bytes {};
        std::memcpy (bytes.data(), header, 4);
        if (frame == 0)
        {
            // The tag follows the 17 bytes of mono side information.
            std::memcpy (bytes.data() + 21, "Xing", 4);
            juce::ByteOrder::bigEndian24BitToChars (0, bytes.data() + 25);
            bytes[28] = 1; // frame count present
            const uint32_t claimedFrames = 1800000;
            for (int i = 0; i < 4; ++i)
                bytes[(size_t) (29 + i)] = (uint8_t) (claimedFrames >> (24 - 8 * i));
        }
        out.write (bytes.data(), bytes.size());
    }
    return out.getMemoryBlock();
}
/** An ID3v2 tag as taggers put before audio: a ten-byte header whose size is given in 7-bit
    digits, then that many bytes. */
inline juce::MemoryBlock id3Tag (int payloadBytes)
{
    juce::MemoryOutputStream out;
    out.write ("ID3\x04\x00\x00", 6);
    for (int shift = 21; shift >= 0; shift -= 7)
        out.writeByte ((char) ((payloadBytes >> shift) & 0x7f));
    out.writeRepeatedByte (0, (size_t) payloadBytes);
    return out.getMemoryBlock();
}

/** A FLAC's stream marker and metadata blocks without any of its audio frames after them. */
inline juce::MemoryBlock flacMetadataOnly (const juce::MemoryBlock& flacFile)
{
    const auto* data = static_cast<const uint8_t*> (flacFile.getData());
    size_t end = 4;
    for (bool last = false; ! last && end + 4 <= flacFile.getSize();)
    {
        // One byte of last-block flag and type, then the block's size in three bytes.
        last = (data[end] & 0x80) != 0;
        end += 4 + (size_t) juce::ByteOrder::bigEndian24Bit (data + end + 1);
    }
    return juce::MemoryBlock (data, juce::jmin (end, flacFile.getSize()));
}

/** The blocks one after the other. */
inline juce::MemoryBlock joined (std::initializer_list<juce::MemoryBlock> blocks)
{
    juce::MemoryBlock all;
    for (const auto& block : blocks)
        all.append (block.getData(), block.getSize());
    return all;
}
} // namespace LyingAudioFiles
