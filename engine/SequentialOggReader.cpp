#include "SequentialOggReader.h"

#include <vorbis/vorbisfile.h>

#include <cstring>

namespace
{
/** Compressed audio decodes to fewer frames per byte of file than this (32 kbit/s Vorbis makes
    about 11), so a file's bytes could not have held more than this many frames per byte in the
    pages it lost. */
constexpr juce::int64 silentFramesPerByte = 16;

/** Above any packet's frames (half the longest Vorbis block), so one read hands out a packet. */
constexpr int largestRead = 1 << 16;

/** What frames held after a hole may take (16 MB): a page of real audio holds far less, while a
    crafted one of 255 channels could make a gigabyte. Frames held longer go on where they came. */
constexpr size_t mostHeldSamples = (size_t) 1 << 22;
} // namespace

struct SequentialOggReader::Decoder
{
    explicit Decoder (juce::InputStream& source) : in (source) {}

    ~Decoder()
    {
        if (opened)
            ov_clear (&file);
    }

    /** vorbisfile's read function: the stream up to where the walk found the data to end. */
    static size_t read (void* destination, size_t size, size_t count, void* decoder)
    {
        auto& d = *static_cast<Decoder*> (decoder);
        const auto left = d.dataEnd - d.in.getPosition();
        const auto wanted = juce::jlimit ((juce::int64) 0, juce::jmin (left, (juce::int64) (1 << 30)), (juce::int64) (size * count));
        const auto bytes = d.in.read (destination, (int) wanted);
        return (size_t) juce::jmax (0, bytes) / juce::jmax ((size_t) 1, size);
    }

    juce::InputStream& in;
    juce::int64 dataEnd = 0;
    OggVorbis_File file {};
    bool opened = false;
};

SequentialOggReader::SequentialOggReader (juce::InputStream* in, const juce::String& nameOfFormat)
    : juce::AudioFormatReader (in, nameOfFormat), decoder (std::make_unique<Decoder> (*in))
{
}

SequentialOggReader::~SequentialOggReader() = default;

std::unique_ptr<SequentialOggReader> SequentialOggReader::open (juce::InputStream* in, const juce::String& nameOfFormat,
                                                                const OggPageWalk::Result& walked, bool deleteStreamIfOpeningFails)
{
    std::unique_ptr<SequentialOggReader> reader (new SequentialOggReader (in, nameOfFormat));
    auto& decoder = *reader->decoder;

    const auto refuse = [&reader, deleteStreamIfOpeningFails]
    {
        if (! deleteStreamIfOpeningFails)
            reader->input = nullptr;
        return std::unique_ptr<SequentialOggReader>();
    };

    if (walked.outcome != OggPageWalk::Outcome::stream)
        return refuse();

    decoder.dataEnd = walked.end;
    const auto dataBytes = juce::jmax ((juce::int64) 0, walked.end - in->getPosition());

    // Without a seek function vorbisfile reads onwards only, sets up each link as it meets it and
    // frees the one before. It clears what it set up itself when it cannot open the stream.
    const ov_callbacks callbacks { Decoder::read, nullptr, nullptr, nullptr };

    if (ov_open_callbacks (&decoder, &decoder.file, nullptr, 0, callbacks) != 0)
        return refuse();

    decoder.opened = true;
    const auto* info = ov_info (&decoder.file, -1);

    if (info == nullptr || info->channels <= 0)
        return refuse();

    // As JUCE's reader describes a stream: the first link's layout; the length is what the links'
    // granule positions claim, which sizes the decoding but does not end it.
    reader->sampleRate = (double) info->rate;
    reader->numChannels = (unsigned int) info->channels;
    reader->bitsPerSample = 16;
    reader->usesFloatingPointData = true;
    reader->lengthInSamples = walked.claimedLength();
    reader->linkLengths = walked.linkLengths;
    reader->silenceLeft = silentFramesPerByte * dataBytes;
    reader->pending.resize ((size_t) info->channels);
    return reader;
}

int SequentialOggReader::readNext (float* const* destChannels, int numDestChannels, int numFrames)
{
    int delivered = 0;

    for (;;)
    {
        delivered += takePending (destChannels, numDestChannels, delivered, numFrames - delivered);

        if (delivered == numFrames || ended)
            break;

        decodeMore();
    }

    nextFrame += delivered;
    return delivered;
}

void SequentialOggReader::decodeMore()
{
    auto& file = decoder->file;
    float** pcm = nullptr;
    int linkOfFrames = 0;
    const auto frames = (int) ov_read_float (&file, &pcm, largestRead, &linkOfFrames);

    if (frames == OV_HOLE)
    {
        hold();
        return;
    }

    const auto* info = ov_info (&file, -1);

    // The end of the data, or a link of another layout: its channels are not the ones counted,
    // and its rate not the one played.
    if (frames <= 0 || info == nullptr || info->channels != (int) numChannels || (double) info->rate != sampleRate)
    {
        release (0);
        ended = true;
        return;
    }

    const auto position = ov_pcm_tell (&file);
    const auto page = ov_raw_tell (&file);
    const auto start = position - frames;

    if (linkOfFrames != link)
    {
        // A new link follows the last one's frames, wherever its granule positions start.
        release (0);
        link = linkOfFrames;
        originSettled = false;
        originPage = page;
        expected = start;
    }
    else if (! originSettled && page > originPage)
    {
        originSettled = true;
    }

    if (holding)
    {
        // The first page after the hole has been decoded to its last packet once vorbisfile
        // reads past it; had its granule position moved vorbisfile's position, that would have
        // shown. The frames held go on where they came.
        if (anchorPage < 0)
            anchorPage = page;
        else if (page > anchorPage)
            release (0);
    }

    appendPending (pcm, frames);

    if (holding && (pending[0].size() - heldFrom) * pending.size() > mostHeldSamples)
        release (0);

    if (holding)
    {
        const auto heldStart = position - (juce::int64) (pending[0].size() - heldFrom);

        if (heldStart != holeAt)
        {
            release (originSettled ? boundedSilence (holeAt, heldStart) : 0);
            originSettled = true;
        }
    }
    else if (start != expected)
    {
        // Granule positions that jump without a hole: the frames of the page's last packet stand
        // where it says, and the earlier ones of that page have gone out already.
        if (const auto silence = originSettled ? boundedSilence (expected, start) : 0; silence > 0)
            silences.push_back ({ pending[0].size() - (size_t) frames, silence });

        originSettled = true;
    }

    expected = position;
}

void SequentialOggReader::hold()
{
    // A second hole before the first one's frames were placed: those go on where they came.
    release (0);

    holding = true;
    holeAt = expected;
    anchorPage = -1;
    heldFrom = pending[0].size();
}

void SequentialOggReader::release (juce::int64 silence)
{
    if (! holding)
        return;

    holding = false;

    if (silence > 0)
        silences.push_back ({ heldFrom, silence });
}

juce::int64 SequentialOggReader::boundedSilence (juce::int64 from, juce::int64 to)
{
    // Never for a backward jump, and never past the end the link claims.
    const auto linkEnd = (size_t) link < linkLengths.size() ? linkLengths[(size_t) link] : 0;
    const auto silence = juce::jmax ((juce::int64) 0, juce::jmin (to - from, linkEnd - from, silenceLeft));
    silenceLeft -= silence;
    return silence;
}

void SequentialOggReader::appendPending (float* const* frames, int count)
{
    for (size_t c = 0; c < pending.size(); ++c)
        pending[c].insert (pending[c].end(), frames[c], frames[c] + count);
}

int SequentialOggReader::takePending (float* const* destChannels, int numDestChannels, int start, int numFrames)
{
    const auto total = pending[0].size();
    const auto handable = holding ? heldFrom : total;
    const auto channels = juce::jmin (numDestChannels, (int) numChannels);
    int taken = 0;

    while (taken < numFrames)
    {
        if (! silences.empty() && silences.front().first == pendingRead)
        {
            auto& silence = silences.front().second;
            const auto count = (int) juce::jmin ((juce::int64) (numFrames - taken), silence);

            for (int c = 0; c < numDestChannels; ++c)
                if (destChannels[c] != nullptr)
                    std::memset (destChannels[c] + start + taken, 0, sizeof (float) * (size_t) count);

            taken += count;

            if ((silence -= count) == 0)
                silences.erase (silences.begin());

            continue;
        }

        const auto upTo = silences.empty() ? handable : juce::jmin (handable, silences.front().first);

        if (pendingRead >= upTo)
            break;

        const auto count = (int) juce::jmin ((size_t) (numFrames - taken), upTo - pendingRead);

        for (int c = 0; c < channels; ++c)
            if (destChannels[c] != nullptr)
                std::memcpy (destChannels[c] + start + taken, pending[(size_t) c].data() + pendingRead, sizeof (float) * (size_t) count);

        pendingRead += (size_t) count;
        taken += count;
    }

    // Everything handed out: start the frames over, keeping their memory.
    if (pendingRead == total && total > 0)
    {
        for (auto& channel : pending)
            channel.clear();

        for (auto& silence : silences)
            silence.first -= pendingRead;

        heldFrom = 0;
        pendingRead = 0;
    }

    return taken;
}

bool SequentialOggReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                       juce::int64 startSampleInFile, int numSamples)
{
    // The reader hands out floats through the int pointers of its interface.
    std::vector<float*> dest ((size_t) numDestChannels);

    for (int c = 0; c < numDestChannels; ++c)
        if (destChannels[c] != nullptr)
            dest[(size_t) c] = reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer;

    const auto delivered = startSampleInFile == nextFrame ? readNext (dest.data(), numDestChannels, numSamples) : 0;

    for (int c = 0; c < numDestChannels; ++c)
        if (destChannels[c] != nullptr)
            std::memset (destChannels[c] + startOffsetInDestBuffer + delivered, 0, sizeof (float) * (size_t) (numSamples - delivered));

    return delivered == numSamples;
}
