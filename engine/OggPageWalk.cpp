#include "OggPageWalk.h"

#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace
{
constexpr int headerBytes = 27;
constexpr int largestPageBytes = headerBytes + 255 + 255 * 255;

/** As far into a file as vorbisfile looks for its first page. */
constexpr int firstPageWindow = 1 << 16;

constexpr int mostStreamsInALink = 64;

constexpr std::array<juce::uint32, 256> makeChecksumTable()
{
    std::array<juce::uint32, 256> table {};

    for (juce::uint32 i = 0; i < 256; ++i)
    {
        auto crc = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
        table[i] = crc;
    }

    return table;
}

constexpr auto checksumTable = makeChecksumTable();

/** The layout a Vorbis identification header gives a link. */
struct Layout
{
    int channels;
    juce::uint32 rate;

    bool operator!= (const Layout& other) const noexcept { return channels != other.channels || rate != other.rate; }
};

/** Reads pages out of a stream, one at a time, into a buffer of the largest page's size. */
class PageReader
{
public:
    explicit PageReader (juce::InputStream& in)
        : bytes (&in, 1 << 17, false), fileLength (in.getTotalLength()), page ((size_t) largestPageBytes)
    {
    }

    juce::int64 getFileLength() const noexcept { return fileLength; }

    /** Whether a valid page starts at `start`; if so it is in `page`, `pageSize` bytes long.

        Checking a page costs the bytes its header claims, and a file can be made of nothing but
        pages that fail only at their checksum; so what failed pages may cost in all is bounded by
        the size of the file, and past that no page is taken as valid any more. */
    bool readAt (juce::int64 start)
    {
        if (failedBytes > fileLength)
            return false;

        const auto valid = readPage (start);

        if (! valid)
            failedBytes += pageSize;

        return valid;
    }

    /** Where the next valid page starts in [from, before), or nothing. */
    std::optional<juce::int64> findPage (juce::int64 from, juce::int64 before)
    {
        bytes.setPosition (from);
        juce::uint32 lastFour = 0;

        for (auto at = from; at < before + 3 && failedBytes <= fileLength && ! bytes.isExhausted(); ++at)
        {
            lastFour = (lastFour << 8) | (juce::uint8) bytes.readByte();

            if (lastFour != juce::ByteOrder::bigEndianInt ("OggS"))
                continue;

            const auto candidate = at - 3;

            if (readAt (candidate))
                return candidate;

            // No page can start inside the capture pattern.
            lastFour = 0;
            bytes.setPosition (candidate + 4);
            at = candidate + 3;
        }

        return std::nullopt;
    }

    std::vector<juce::uint8>& bytesOfPage() noexcept { return page; }
    int sizeOfPage() const noexcept { return pageSize; }

private:
    juce::BufferedInputStream bytes;
    const juce::int64 fileLength;
    std::vector<juce::uint8> page;
    int pageSize = 0;
    juce::int64 failedBytes = 0;

    bool readPage (juce::int64 start)
    {
        bytes.setPosition (start);
        pageSize = 0;

        if (! readMore (headerBytes) || std::memcmp (page.data(), "OggS", 4) != 0 || page[4] != 0)
            return false;

        const int segments = page[26];

        if (! readMore (segments))
            return false;

        int bodyBytes = 0;
        for (int i = 0; i < segments; ++i)
            bodyBytes += page[(size_t) (headerBytes + i)];

        if (! readMore (bodyBytes))
            return false;

        return OggPageWalk::pageChecksum (page.data(), (size_t) pageSize) == juce::ByteOrder::littleEndianInt (page.data() + 22);
    }

    bool readMore (int count)
    {
        const auto got = bytes.read (page.data() + pageSize, count);
        pageSize += juce::jmax (0, got);
        return got == count;
    }
};

/** The layout a page's first packet declares, when the page starts a logical stream with a Vorbis
    identification header: packet type 1, "vorbis", a 32-bit version, the channel count and the
    rate (little-endian), each where vorbisfile reads it. */
std::optional<Layout> vorbisLayout (const juce::uint8* page, int size)
{
    const int segments = page[26];
    const auto* body = page + headerBytes + segments;
    constexpr int idBytes = 16;

    if ((page[5] & 2) == 0 || segments == 0 || page[headerBytes] < idBytes || body + idBytes > page + size
        || std::memcmp (body, "\x01vorbis", 7) != 0)
        return std::nullopt;

    return Layout { body[11], juce::ByteOrder::littleEndianInt (body + 12) };
}
} // namespace

juce::uint32 OggPageWalk::pageChecksum (const juce::uint8* page, size_t size) noexcept
{
    constexpr size_t checksumField = 22;
    juce::uint32 crc = 0;

    const auto add = [&crc] (juce::uint8 byte) { crc = (crc << 8) ^ checksumTable[((crc >> 24) ^ byte) & 0xff]; };

    for (size_t i = 0; i < juce::jmin (size, checksumField); ++i)
        add (page[i]);

    for (size_t i = checksumField; i < juce::jmin (size, checksumField + 4); ++i)
        add (0);

    for (size_t i = checksumField + 4; i < size; ++i)
        add (page[i]);

    return crc;
}

OggPageWalk::Result OggPageWalk::walk (juce::InputStream& in)
{
    PageReader pages (in);
    const auto start = in.getPosition();
    auto pageStart = pages.findPage (start, start + firstPageWindow);

    if (! pageStart.has_value())
        return { Outcome::noStream, start, {} };

    Result result { Outcome::stream, *pageStart, {} };

    // Packets are followed across pages by their lacing values: a packet runs on through values
    // of 255 and ends with the first below.
    juce::int64 packetBytes = 0;
    bool packetIsComment = false;

    // Links start with a group of pages that begin logical streams; vorbisfile decodes the first
    // Vorbis stream of each group, and a group without one ends what it decodes.
    std::optional<Layout> firstLayout;
    std::optional<juce::uint32> linkSerial;
    bool groupHasVorbis = false;
    bool previousBeganAStream = false;
    juce::int64 groupStart = 0;
    int streamsInGroup = 0;
    int groups = 0;

    const auto endBeforeTheGroup = [&]
    {
        result.outcome = groups == 1 ? Outcome::noStream : Outcome::stream;
        result.end = groupStart;
        return result;
    };

    while (pageStart.has_value())
    {
        const auto* page = pages.bytesOfPage().data();
        const auto size = pages.sizeOfPage();
        const bool beginsAStream = (page[5] & 2) != 0;
        const auto serial = juce::ByteOrder::littleEndianInt (page + 14);

        if (beginsAStream && ! previousBeganAStream)
        {
            groupStart = *pageStart;
            groupHasVorbis = false;
            streamsInGroup = 0;
            ++groups;
        }
        else if (! beginsAStream && previousBeganAStream && ! groupHasVorbis)
        {
            return endBeforeTheGroup();
        }

        previousBeganAStream = beginsAStream;

        // vorbisfile keeps the serial numbers of a group's streams in a list that it searches
        // through for every one it adds: a group of 100,000 streams of one empty page each (2.7 MB)
        // took it seconds. Real files carry a few streams side by side (audio, video, subtitles).
        if (beginsAStream && ++streamsInGroup > mostStreamsInALink)
            return endBeforeTheGroup();

        // A stream that begins again under the serial number of the link before (the same file
        // twice, or an encoder that always uses one number) is not a new link to vorbisfile: it
        // would decode it with the earlier link's codebooks. The sample ends before it.
        if (beginsAStream && groups > 1 && linkSerial == serial)
            return endBeforeTheGroup();

        if (const auto layout = vorbisLayout (page, size); layout.has_value() && ! groupHasVorbis)
        {
            groupHasVorbis = true;

            if (! firstLayout.has_value())
                firstLayout = layout;
            else if (*layout != *firstLayout)
                return endBeforeTheGroup();

            linkSerial = serial;
            result.linkLengths.push_back (0);
        }

        // A link is as long as the last granule position of its Vorbis stream says.
        if (const auto granule = (juce::int64) juce::ByteOrder::littleEndianInt64 (page + 6);
            groupHasVorbis && serial == linkSerial && granule != -1)
            result.linkLengths.back() = juce::jmax ((juce::int64) 0, granule);

        const int segments = page[26];
        const auto* body = page + headerBytes + segments;

        if ((page[5] & 1) == 0)
            packetBytes = 0;

        for (int i = 0; i < segments; ++i)
        {
            const int lacing = page[headerBytes + i];

            if (packetBytes == 0)
                packetIsComment = lacing >= 7 && std::memcmp (body, "\x03vorbis", 7) == 0;

            packetBytes += lacing;
            body += lacing;

            if (packetBytes > largestPacket)
                return { packetIsComment ? Outcome::tagsTooLarge : Outcome::noStream, result.end, {} };

            if (lacing < 255)
                packetBytes = 0;
        }

        result.end = *pageStart + size;

        // Pages that follow one another, or the next valid page after bytes that are not one.
        if (pages.readAt (result.end))
            pageStart = result.end;
        else
            pageStart = pages.findPage (result.end + 1, result.end + largestGap);
    }

    if (previousBeganAStream && ! groupHasVorbis)
        return endBeforeTheGroup();

    return result;
}

juce::int64 OggPageWalk::Result::claimedLength() const noexcept
{
    // Granule positions are the file's word: summed, they may pass any count.
    juce::int64 frames = 0;

    for (const auto length : linkLengths)
        frames = length > std::numeric_limits<juce::int64>::max() - frames ? std::numeric_limits<juce::int64>::max() : frames + length;

    return frames;
}
