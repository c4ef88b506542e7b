// Writes the fuzzers' seed corpora into <folder>/state and <folder>/sample: the stored state
// blocks of the tests, and one short tone per registered audio format and channel layout.
#include "FuzzSupport.h"

#include <cmath>
#include <iostream>

namespace
{
bool writeSample (juce::AudioFormat& format, const juce::String& extension, int channels, const juce::File& folder)
{
    juce::MemoryBlock encoded;
    {
        // A format without a writer (MP3) leaves the stream with the caller.
        auto stream = std::make_unique<juce::MemoryOutputStream> (encoded, false);
        const auto depths = format.getPossibleBitDepths();
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
            stream.get(), 44100.0, (unsigned int) channels, depths.isEmpty() ? 16 : depths.getFirst(), {}, 0));
        if (writer == nullptr)
            return false;
        stream.release();

        juce::AudioBuffer<float> tone (channels, 256);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < tone.getNumSamples(); ++i)
                tone.setSample (c, i, 0.5f * std::sin ((float) i * 0.05f * (float) (c + 1)));
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }

    // The first byte selects the extension the fuzz target writes the file under.
    juce::MemoryBlock seed;
    seed.append (std::array<uint8_t, 1> { (uint8_t) FuzzSupport::registeredExtensions().indexOf (extension) }.data(), 1);
    seed.append (encoded.getData(), encoded.getSize());
    return folder.getChildFile (extension.substring (1) + "-" + juce::String (channels) + "ch")
        .replaceWithData (seed.getData(), seed.getSize());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: qm_fuzz_seeds <folder>\n";
        return 2;
    }

    FuzzSupport::initialiseJuce();
    const juce::File root (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto stateFolder = root.getChildFile ("state");
    const auto sampleFolder = root.getChildFile ("sample");
    stateFolder.createDirectory();
    sampleFolder.createDirectory();

    for (const auto& stored : juce::File (QM_TEST_DATA_DIR).findChildFiles (juce::File::findFiles, false, "*.state"))
        stored.copyFileTo (stateFolder.getChildFile (stored.getFileName()));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    int written = 0;
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        const auto extension = format->getFileExtensions()[0];
        for (const int channels : { 1, 2 })
            written += writeSample (*format, extension, channels, sampleFolder) ? 1 : 0;
    }

    std::cout << "wrote " << written << " sample seeds\n";
    return written > 0 ? 0 : 1;
}
