// Arbitrary bytes as a dropped audio file under each registered extension: loading must not crash,
// and a processor playing whatever was loaded must finish its blocks.
#include "FuzzSupport.h"

#include <cstdint>

namespace
{
TorvaneProcessor* processor = nullptr;
juce::File folder;
constexpr int blockSize = 256;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::initialiseJuce();
    processor = new TorvaneProcessor();
    processor->prepareToPlay (48000.0, blockSize);
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getChildFile ("qm-sample-fuzz-" + juce::String (juce::Time::getCurrentTime().toMilliseconds())
                                + "-" + juce::String (juce::Random::getSystemRandom().nextInt()));
    folder.createDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const auto& extensions = FuzzSupport::registeredExtensions();
    const auto file = folder.getChildFile ("input" + extensions[(int) (data[0] % (uint8_t) extensions.size())]);

    if (! file.replaceWithData (data + 1, size - 1))
        std::abort();

    processor->loadSample (file);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < 2; ++block)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
    }

    file.deleteFile();
    return 0;
}
