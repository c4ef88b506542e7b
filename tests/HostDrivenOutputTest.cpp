// The processor's output, bit for bit, while it is driven as a busy host drives it: blocks of every
// length from 1 to 1024 samples, automation of every parameter between blocks, MIDI notes and
// controllers inside blocks, a changing tempo under tempo sync, the engine buttons and a looped
// sample. Each run is seeded and hashed, and the hash is compared with the stored table in
// tests/data/host-driven-checksums.txt. Work that only makes the block cheaper must leave every
// entry as it is; the per-block shortcuts it takes must notice every change a host can make.
//
// To re-record the table after a change that is meant to alter the output:
//   bash scripts/record-checksums.sh
// which prints it with QM_PRINT_CHECKSUMS=1 and replaces the stored table only from a complete run.
#include "OutputHash.h"
#include "TorvaneProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <iostream>
#include <string>

namespace
{
constexpr double hostRate = 48000.0;
constexpr int runFrames = 3 * 48000;

struct PlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm > 0.0)
            info.setBpm (bpm);
        return info;
    }

    double bpm = 0.0;
};

struct Scenario
{
    const char* name;
    bool automation, midiAndTempo, buttons, sample;
};

constexpr Scenario scenarios[] {
    { "Automation", true, false, false, false },
    { "MidiTempoAndButtons", false, true, true, false },
    { "LoopedSample", false, false, false, true },
    { "Everything", true, true, true, true },
};

juce::File writeLoopFile()
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("qm-host-driven-loop.wav");
    file.deleteFile();

    juce::AudioBuffer<float> audio (2, 30000);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        audio.setSample (0, i, 0.3f * std::sin ((float) i * 0.031f));
        audio.setSample (1, i, 0.2f * std::sin ((float) i * 0.007f));
    }

    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.get(), 44100.0, 2, 32, {}, 0));
    stream.release(); // the writer owns it now
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

std::uint64_t runScenario (const Scenario& scenario, int channels)
{
    auto processor = std::make_unique<TorvaneProcessor>();
    auto& p = *processor;
    PlayHead playHead;
    p.setPlayHead (&playHead);
    TorvaneProcessorTestAccess::random (p).setSeed (4242);
    p.prepareToPlay (hostRate, 1024);

    const auto loopFile = scenario.sample ? writeLoopFile() : juce::File();
    if (scenario.sample)
    {
        EXPECT_EQ (p.loadSample (loopFile), juce::String());
    }

    juce::Random host (1999);
    juce::Random noise (77);
    juce::AudioBuffer<float> buffer (channels, 1024);
    juce::MidiBuffer midi;
    OutputHash hash;
    const auto& parameters = p.getParameters();

    for (int done = 0; done < runFrames;)
    {
        const auto frames = juce::jmin (runFrames - done, 1 + host.nextInt (1024));
        buffer.setSize (channels, frames, false, false, true);
        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (channel, i, noise.nextFloat() * 0.5f - 0.25f);
        midi.clear();

        if (scenario.automation && host.nextFloat() < 0.3f)
        {
            for (int n = 1 + host.nextInt (4); --n >= 0;)
                parameters[host.nextInt (31)]->setValue (host.nextFloat());
            if (host.nextFloat() < 0.2f)
                p.setParameterValue (ParamSlot::filterOn, host.nextBool() ? 1.0f : 0.0f);
            if (host.nextFloat() < 0.1f)
                p.setParameterValue (ParamSlot::autoTrigger, host.nextBool() ? 1.0f : 0.0f);
        }

        if (scenario.midiAndTempo)
        {
            // One draw a statement: the order in which a call's arguments are evaluated is the
            // compiler's choice, and the stored table was recorded with these draws in this order.
            if (host.nextFloat() < 0.2f)
            {
                const auto position = host.nextInt (frames);
                const auto velocity = (juce::uint8) (1 + host.nextInt (127));
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, velocity), position);
            }
            if (host.nextFloat() < 0.1f)
            {
                static constexpr int controllers[] { 1, 7, 74 };
                const auto position = host.nextInt (frames);
                const auto value = host.nextInt (128);
                const auto controller = controllers[host.nextInt (3)];
                midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, value), position);
            }
            if (host.nextFloat() < 0.05f)
                playHead.bpm = 60.0 + 120.0 * host.nextDouble();
            if (host.nextFloat() < 0.05f)
                p.syncDivision.store (host.nextInt (6) - 1);
        }

        if (scenario.buttons && host.nextFloat() < 0.05f)
        {
            p.setParameterValue (ParamSlot::mode, (float) host.nextInt (6));
            p.modeLatched.store (host.nextFloat() < 0.3f);
            p.triggerRequested.store (true);
        }

        p.processBlock (buffer, midi);

        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < frames; ++i)
                hash.add (buffer.getSample (channel, i));
        done += frames;
    }

    p.setPlayHead (nullptr);
    if (scenario.sample)
        loopFile.deleteFile();
    return hash.hash;
}

std::string entryName (const Scenario& scenario, int channels)
{
    return std::string (scenario.name) + (channels == 1 ? "/mono" : "/stereo");
}

std::map<std::string, std::string> storedChecksums()
{
    return OutputHash::readTable (QM_TEST_DATA_DIR "/host-driven-checksums.txt");
}
} // namespace

TEST (HostDrivenOutput, MatchesTheStoredChecksums)
{
    const auto printing = std::getenv ("QM_PRINT_CHECKSUMS") != nullptr;
    const auto stored = storedChecksums();

    const auto library = OutputHash::mathsLibrary();
    if (printing)
        std::cout << "checksum maths-library " << library << '\n';
    else if (stored.count ("maths-library") != 0 && stored.at ("maths-library") != library)
        GTEST_SKIP() << OutputHash::otherMathsLibrary;

    for (const auto& scenario : scenarios)
        for (const auto channels : { 2, 1 })
        {
            const auto name = entryName (scenario, channels);
            const auto value = OutputHash::text (runScenario (scenario, channels));

            if (printing)
                std::cout << "checksum " << name << ' ' << value << '\n';
            else
                EXPECT_EQ (value, stored.count (name) != 0 ? stored.at (name) : std::string ("(none)")) << name;
        }
}
