#include "SequentialOggReader.h"

#include <vorbis/vorbisfile.h>

#include <cstring>
#include <vector>

namespace
{
size_t readFromStream (void* destination, size_t size, size_t count, void* stream)
{
    const auto bytes = static_cast<juce::InputStream*> (stream)->read (destination, (int) (size * count));
    return (size_t) juce::jmax (0, bytes) / size;
}

int seekInStream (void* stream, ogg_int64_t offset, int whence)
{
    auto* in = static_cast<juce::InputStream*> (stream);

    if (whence == SEEK_CUR)
        offset += in->getPosition();
    else if (whence == SEEK_END)
        offset += in->getTotalLength();

    return in->setPosition (offset) ? 0 : -1;
}

int closeNothing (void*)
{
    return 0; // the reader owns the stream
}

long tellStream (void* stream)
{
    return (long) static_cast<juce::InputStream*> (stream)->getPosition();
}
} // namespace

struct SequentialOggReader::Decoder
{
    OggVorbis_File file {};
    bool opened = false;

    ~Decoder()
    {
        if (opened)
            ov_clear (&file);
    }
};

SequentialOggReader::SequentialOggReader (juce::InputStream* in, const juce::String& nameOfFormat)
    : juce::AudioFormatReader (in, nameOfFormat), decoder (std::make_unique<Decoder>())
{
}

SequentialOggReader::~SequentialOggReader() = default;

std::unique_ptr<SequentialOggReader> SequentialOggReader::open (juce::InputStream* in, const juce::String& nameOfFormat,
                                                                bool deleteStreamIfOpeningFails)
{
    std::unique_ptr<SequentialOggReader> reader (new SequentialOggReader (in, nameOfFormat));
    auto& file = reader->decoder->file;

    const auto refuse = [&reader, deleteStreamIfOpeningFails]
    {
        if (! deleteStreamIfOpeningFails)
            reader->input = nullptr;
        return std::unique_ptr<SequentialOggReader>();
    };

    const ov_callbacks callbacks { readFromStream, seekInStream, closeNothing, tellStream };

    // vorbisfile clears what it set up itself when it cannot open the stream.
    if (ov_open_callbacks (reader->input, &file, nullptr, 0, callbacks) != 0)
        return refuse();

    reader->decoder->opened = true;
    const auto* info = ov_info (&file, -1);

    if (info == nullptr)
        return refuse();

    // vorbisfile leaves an opened stream at the start of its audio, except where the first link
    // has a single page of audio, which it leaves behind. JUCE's reader goes back to the start
    // before it decodes, and so does this one: the one seek it makes.
    if (ov_pcm_tell (&file) != 0)
        ov_pcm_seek (&file, 0);

    // As JUCE's reader describes a stream: the first link's layout, and the length the last page
    // claims, which sizes the decoding but does not end it.
    reader->sampleRate = (double) info->rate;
    reader->numChannels = (unsigned int) info->channels;
    reader->bitsPerSample = 16;
    reader->usesFloatingPointData = true;
    reader->lengthInSamples = juce::jmax ((ogg_int64_t) 0, ov_pcm_total (&file, -1));
    return reader;
}

int SequentialOggReader::readNext (float* const* destChannels, int numDestChannels, int numFrames)
{
    auto& file = decoder->file;
    int delivered = 0;

    while (delivered < numFrames && ! ended)
    {
        float** pcm = nullptr;
        int link = 0;
        const auto frames = (int) ov_read_float (&file, &pcm, numFrames - delivered, &link);

        // A gap: vorbisfile goes on after it with the next page it can decode. Every gap it reports
        // uses up what it found there, so this ends with the data.
        if (frames == OV_HOLE)
            continue;

        if (frames <= 0)
        {
            ended = true;
            break;
        }

        const auto* info = ov_info (&file, link);

        // A link of another layout is not part of this sample: its channels are not the ones
        // counted, and its rate not the one played.
        if (info == nullptr || info->channels != (int) numChannels || (double) info->rate != sampleRate)
        {
            ended = true;
            break;
        }

        for (int c = 0; c < juce::jmin (numDestChannels, info->channels); ++c)
            if (destChannels[c] != nullptr)
                std::memcpy (destChannels[c] + delivered, pcm[c], sizeof (float) * (size_t) frames);

        delivered += frames;
    }

    nextFrame += delivered;
    return delivered;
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
