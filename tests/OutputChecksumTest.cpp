// The processor's output, bit for bit, in every benchmark configuration: a seeded run hashed and
// compared with the stored table in tests/data/output-checksums.txt. Work that only makes the
// block cheaper must leave every entry as it is.
//
// To re-record the table after a change that is meant to alter the output:
//   QM_PRINT_CHECKSUMS=1 build/tests/qm_tests --gtest_filter='*OutputChecksum*'
//       | sed -n 's/^checksum //p' > tests/data/output-checksums.txt
// (one command line).
#include "BenchConfigurations.h"
#include "TorvaneProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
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

/** FNV-1a over the bit patterns of every output sample, channel by channel within each block. */
struct Fnv1a
{
    void add (float value)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof bits);
        for (int byte = 0; byte < 4; ++byte)
        {
            hash ^= (bits >> (8 * byte)) & 0xffu;
            hash *= 0x100000001b3ull;
        }
    }

    std::uint64_t hash = 0xcbf29ce484222325ull;
};

std::uint64_t outputChecksum (const BenchConfigurations::Configuration& configuration, const ChecksumCase& c)
{
    auto processor = std::make_unique<TorvaneProcessor>();
    configuration.apply (*processor);
    TorvaneProcessorTestAccess::random (*processor).setSeed (20261217);
    processor->prepareToPlay (checksumRate, c.blockSize);

    juce::Random noise (77);
    juce::AudioBuffer<float> buffer (c.channels, c.blockSize);
    juce::MidiBuffer midi;
    Fnv1a hash;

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

/** The library functions the chain calls, over inputs across their ranges. glibc picks their
    code by processor (with or without fused multiply-add, for one), and a version may round the
    last bit of some results otherwise: the table then describes another machine, not a fault. */
std::uint64_t mathsLibraryChecksum()
{
    Fnv1a hash;
    for (int i = -2000; i <= 2000; ++i)
    {
        const auto x = (float) i * 0.0137f;
        const auto d = (double) i * 0.00731;
        for (const auto value : { std::sin (x), std::cos (x), std::tan (x * 0.1f), std::tanh (x), std::exp (x * 0.1f),
                                  std::exp2 (x * 0.1f), std::pow (2.0f, x * 0.1f), std::pow (10.0f, x * 0.05f) })
            hash.add (value);
        for (const auto value : { std::sin (d), std::cos (d), std::tan (d * 0.2), std::pow (10.0, d), std::sqrt (std::abs (d)) })
            hash.add ((float) value);
    }
    return hash.hash;
}

std::string caseName (const std::string& configuration, const ChecksumCase& c)
{
    return configuration + "/" + std::to_string (c.channels) + "ch/" + std::to_string (c.blockSize);
}

std::map<std::string, std::string> storedChecksums()
{
    std::map<std::string, std::string> table;
    std::ifstream file (QM_TEST_DATA_DIR "/output-checksums.txt");
    std::string name, value;
    while (file >> name >> value)
        table[name] = value;
    return table;
}

std::string hex (std::uint64_t value)
{
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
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

    const auto library = hex (mathsLibraryChecksum());
    if (printing && GetParam() == BenchConfigurations::all().front().name)
        std::printf ("checksum maths-library %s\n", library.c_str());
    else if (! printing && stored.count ("maths-library") != 0 && stored.at ("maths-library") != library)
        GTEST_SKIP() << "this machine's maths library rounds some results differently from the one the table was "
                        "recorded with; re-record the table here to compare";

    for (const auto& c : checksumCases)
    {
        const auto name = caseName (configuration.name, c);
        const auto checksum = hex (outputChecksum (configuration, c));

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
