// The processor's output, bit for bit, in every benchmark configuration: a seeded run hashed and
// compared with the stored table in tests/data/output-checksums.txt. Work that only makes the
// block cheaper must leave every entry as it is.
//
// To re-record the table after a change that is meant to alter the output:
//   bash scripts/record-checksums.sh
// which prints it with QM_PRINT_CHECKSUMS=1 and replaces the stored table only from a complete run.
#include "BenchConfigurations.h"
#include "OutputHash.h"
#include "TorvaneProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace
{
constexpr double checksumRate = 48000.0;
constexpr int noiseFrames = 96000;   // two seconds of noise: every engine starts and repeats
constexpr int silenceFrames = 24000; // then the tails decay into silence

struct ChecksumCase
{
    int channels;
    int blockSize;
};

// Mono takes the right path through the chain without writing it; block sizes that are not a
// divisor of the analysis frame or of one another move every per-block step to other samples.
constexpr ChecksumCase checksumCases[] { { 2, 64 }, { 2, 441 }, { 2, 512 }, { 1, 64 }, { 1, 512 } };

std::uint64_t outputChecksum (const BenchConfigurations::Configuration& configuration, const ChecksumCase& c)
{
    auto processor = std::make_unique<TorvaneProcessor>();
    configuration.apply (*processor);
    TorvaneProcessorTestAccess::random (*processor).setSeed (20261217);
    processor->prepareToPlay (checksumRate, c.blockSize);

    juce::Random noise (77);
    juce::AudioBuffer<float> buffer (c.channels, c.blockSize);
    juce::MidiBuffer midi;
    OutputHash hash;

    for (int start = 0; start < noiseFrames + silenceFrames; start += c.blockSize)
    {
        const auto frames = std::min (c.blockSize, noiseFrames + silenceFrames - start);
        buffer.setSize (c.channels, frames, false, false, true);
        for (int channel = 0; channel < c.channels; ++channel)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (channel, i, start + i < noiseFrames ? noise.nextFloat() * 0.5f - 0.25f : 0.0f);

        processor->processBlock (buffer, midi);

        for (int channel = 0; channel < c.channels; ++channel)
            for (int i = 0; i < frames; ++i)
                hash.add (buffer.getSample (channel, i));
    }
    return hash.hash;
}

std::string caseName (const std::string& configuration, const ChecksumCase& c)
{
    return configuration + "/" + std::to_string (c.channels) + "ch/" + std::to_string (c.blockSize);
}

std::map<std::string, std::string> storedChecksums()
{
    return OutputHash::readTable (QM_TEST_DATA_DIR "/output-checksums.txt");
}

class OutputChecksum : public ::testing::TestWithParam<std::string>
{
};
} // namespace

TEST_P (OutputChecksum, MatchesTheStoredTable)
{
    const auto& configuration = BenchConfigurations::named (GetParam());
    const bool printing = std::getenv ("QM_PRINT_CHECKSUMS") != nullptr;
    const auto stored = storedChecksums();

    const auto library = OutputHash::mathsLibrary();
    if (printing && GetParam() == BenchConfigurations::all().front().name)
        std::printf ("checksum maths-library %s\n", library.c_str());
    else if (! printing && stored.count ("maths-library") != 0 && stored.at ("maths-library") != library)
        GTEST_SKIP() << OutputHash::otherMathsLibrary;

    for (const auto& c : checksumCases)
    {
        const auto name = caseName (configuration.name, c);
        const auto checksum = OutputHash::text (outputChecksum (configuration, c));

        if (printing)
        {
            std::printf ("checksum %s %s\n", name.c_str(), checksum.c_str());
            continue;
        }

        const auto entry = stored.find (name);
        ASSERT_NE (entry, stored.end()) << name << " has no stored checksum";
        EXPECT_EQ (checksum, entry->second) << name;
    }
}

INSTANTIATE_TEST_SUITE_P (BenchConfigurations, OutputChecksum,
                          ::testing::ValuesIn ([]
                          {
                              std::vector<std::string> names;
                              for (const auto& configuration : BenchConfigurations::all())
                                  names.push_back (configuration.name);
                              return names;
                          }()),
                          [] (const ::testing::TestParamInfo<std::string>& param) { return param.param; });
