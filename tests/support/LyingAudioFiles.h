#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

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
inline juce::MemoryBlock encodedTone (juce::AudioFormat& format, int channels, int frames, int bits)
{
    juce::MemoryBlock encoded;
    {
        auto stream = std::make_unique<juce::MemoryOutputStream> (encoded, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 44100.0, (unsigned int) channels, bits, {}, 0));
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

/** An Ogg Vorbis of `frames` stereo frames whose last page claims to end at 0x7FFFFFF0; the
    reader takes its length from there. */
inline juce::MemoryBlock ogg (int frames = 44100)
{
    juce::OggVorbisAudioFormat format;
    auto bytes = encodedTone (format, 2, frames, 16);
    auto* data = static_cast<uint8_t*> (bytes.getData());
    const auto size = bytes.getSize();

    size_t lastPage = 0;
    for (size_t i = 0; i + 27 <= size; ++i)
        if (std::memcmp (data + i, "OggS", 4) == 0)
            lastPage = i;

    auto* page = data + lastPage;
    // The granule position: 8 bytes, little-endian.
    const juce::int64 claimedEnd = 0x7ffffff0;
    for (int i = 0; i < 8; ++i)
        page[6 + i] = (uint8_t) (claimedEnd >> (8 * i));

    const auto crc = oggPageChecksum (page, size - lastPage);
    for (int i = 0; i < 4; ++i)
        page[22 + i] = (uint8_t) (crc >> (8 * i));
    return bytes;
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
