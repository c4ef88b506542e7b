// Cost of processBlock at 48 kHz stereo, in three reports:
//   throughput  every named configuration against anchors timed in the same run, round-robin,
//               so machine noise hits all of them alike (medians over repetitions);
//   worst       every block of a long run timed on its own (signal, then silence, glitch events
//               firing): median, 99.9th percentile, maximum and maximum over median;
//   instances   50 instances prepared together on one thread, each host block running all of
//               them: the slowest host block as a share of its real-time budget.
// The last two run the same input several times and take each block's fastest time: a block that
// is slow by its own work is slow in every run, while an interrupt or a preemption (some 10 us
// on a virtual machine, several times a 64-sample block) lands on another block each time. The
// raw maximum, with those included, is shown as well.
// Usage: qm_bench [throughput] [worst] [instances] [--quick] [--only NAME]; no report name runs
// all three. --quick shrinks every count to a smoke run that only shows the program still works;
// --only keeps one configuration (with the anchors), for a profiler.
#include "BenchConfigurations.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int throughputBlock = 512;

using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

double percentile (std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const auto index = std::min (values.size() - 1, (size_t) (fraction * (double) values.size()));
    return values[index];
}

/** Seconds of stereo noise between -0.25 and 0.25, then as many of silence. */
struct TestSignal
{
    TestSignal (double noiseSeconds, double silenceSeconds)
        : noiseFrames ((int) (noiseSeconds * benchRate)),
          audio (2, noiseFrames + (int) (silenceSeconds * benchRate))
    {
        audio.clear();
        juce::Random random (1234);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < noiseFrames; ++i)
                audio.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);
    }

    /** Copies the frames from `start` (wrapping) into the buffer. */
    void fill (juce::AudioBuffer<float>& buffer, int start) const
    {
        const auto length = audio.getNumSamples();
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, audio.getSample (c % 2, (start + i) % length));
    }

    int frames() const { return audio.getNumSamples(); }

    int noiseFrames;
    juce::AudioBuffer<float> audio;
};

std::unique_ptr<TorvaneProcessor> makeProcessor (const BenchConfigurations::Configuration& configuration, int blockSize)
{
    auto processor = std::make_unique<TorvaneProcessor>();
    configuration.apply (*processor);
    processor->prepareToPlay (benchRate, blockSize);
    return processor;
}

//==============================================================================
// Anchors.

/** The least a plug-in can cost: JUCE's processor base with a block that does nothing. */
struct PassThroughProcessor : juce::AudioProcessor
{
    PassThroughProcessor()
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    const juce::String getName() const override { return "pass-through"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override { juce::ScopedNoDenormals noDenormals; }
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

juce::dsp::ProcessSpec stereoSpec() { return { benchRate, (juce::uint32) throughputBlock, 2 }; }

/** One JUCE biquad per channel, run by JUCE's block path over the whole block. */
struct BiquadAnchor
{
    BiquadAnchor()
    {
        for (auto& filter : filters)
        {
            filter.coefficients = juce::dsp::IIR::Coefficients<float>::makePeakFilter (benchRate, 1000.0f, 1.0f, 2.0f);
            filter.prepare ({ benchRate, (juce::uint32) throughputBlock, 1 });
        }
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::ScopedNoDenormals noDenormals;
        juce::dsp::AudioBlock<float> block (buffer);
        for (size_t c = 0; c < 2; ++c)
        {
            auto channel = block.getSingleChannelBlock (c);
            filters[c].process (juce::dsp::ProcessContextReplacing<float> (channel));
        }
    }

    std::array<juce::dsp::IIR::Filter<float>, 2> filters;
};

/** JUCE's chorus, phaser and state-variable filter with five biquads: a modest effect chain
    built from JUCE's own processors. */
struct JuceChainAnchor
{
    using StereoBiquad = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

    JuceChainAnchor()
    {
        const auto spec = stereoSpec();
        chorus.prepare (spec);
        phaser.prepare (spec);
        filter.prepare (spec);
        filter.setCutoffFrequency (2000.0f);
        filter.setResonance (1.0f);
        const float frequencies[] { 100.0f, 400.0f, 1600.0f, 5000.0f, 12000.0f };
        for (size_t i = 0; i < biquads.size(); ++i)
        {
            *biquads[i].state = *juce::dsp::IIR::Coefficients<float>::makePeakFilter (benchRate, frequencies[i], 1.0f, 1.5f);
            biquads[i].prepare (spec);
        }
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::ScopedNoDenormals noDenormals;
        juce::dsp::AudioBlock<float> block (buffer);
        juce::dsp::ProcessContextReplacing<float> context (block);
        chorus.process (context);
        phaser.process (context);
        filter.process (context);
        for (auto& biquad : biquads)
            biquad.process (context);
    }

    juce::dsp::Chorus<float> chorus;
    juce::dsp::Phaser<float> phaser;
    juce::dsp::StateVariableTPTFilter<float> filter;
    std::array<StereoBiquad, 5> biquads;
};

//==============================================================================
struct TimedItem
{
    std::string name;
    std::function<void (juce::AudioBuffer<float>&)> process;
    std::vector<double> nsPerFrame {};
};

std::string onlyConfiguration;

void throughputReport (bool quick)
{
    const int repetitions = quick ? 2 : 21;
    const int blocksPerRepetition = quick ? 4 : 96;
    const TestSignal signal (4.0, 0.0);

    PassThroughProcessor passThrough;
    passThrough.prepareToPlay (benchRate, throughputBlock);
    BiquadAnchor biquad;
    JuceChainAnchor chain;
    juce::MidiBuffer midi;

    std::vector<TimedItem> items;
    items.push_back ({ "pass-through AudioProcessor", [&] (juce::AudioBuffer<float>& b) { passThrough.processBlock (b, midi); } });
    items.push_back ({ "JUCE biquad per channel", [&] (juce::AudioBuffer<float>& b) { biquad.process (b); } });
    items.push_back ({ "JUCE chain", [&] (juce::AudioBuffer<float>& b) { chain.process (b); } });
    const size_t anchorCount = items.size();

    std::vector<std::unique_ptr<TorvaneProcessor>> processors;
    for (const auto& configuration : BenchConfigurations::all())
    {
        if (! onlyConfiguration.empty() && configuration.name != onlyConfiguration)
            continue;
        processors.push_back (makeProcessor (configuration, throughputBlock));
        auto* processor = processors.back().get();
        items.push_back ({ configuration.name, [processor, &midi] (juce::AudioBuffer<float>& b) { processor->processBlock (b, midi); } });
    }

    juce::AudioBuffer<float> buffer (2, throughputBlock);
    int position = 0;

    // The first repetition warms caches and branch predictors and is not counted.
    for (int repetition = 0; repetition <= repetitions; ++repetition)
    {
        for (auto& item : items)
        {
            double seconds = 0.0;
            for (int block = 0; block < blocksPerRepetition; ++block)
            {
                signal.fill (buffer, position);
                position = (position + throughputBlock) % signal.frames();
                const auto start = Clock::now();
                item.process (buffer);
                seconds += secondsSince (start);
            }
            if (repetition > 0)
                item.nsPerFrame.push_back (seconds * 1.0e9 / (blocksPerRepetition * throughputBlock));
        }
    }

    const auto passNs = median (items[0].nsPerFrame);
    const auto biquadNs = median (items[1].nsPerFrame);
    const auto chainNs = median (items[2].nsPerFrame);
    const auto frameBudgetNs = 1.0e9 / benchRate;

    std::printf ("\nThroughput, 48 kHz stereo, %d-sample blocks, median of %d repetitions\n", throughputBlock, repetitions);
    std::printf ("%-28s %10s %10s %10s %12s\n", "", "ns/frame", "biquads", "x chain", "x real time");
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (i == anchorCount)
            std::printf ("%-28s\n", "--");
        const auto ns = median (items[i].nsPerFrame);
        std::printf ("%-28s %10.2f %10.2f %10.3f %12.0f\n", items[i].name.c_str(), ns, ns / biquadNs, ns / chainNs, frameBudgetNs / ns);
    }
    std::printf ("(pass-through %.2f ns/frame; biquads and x chain are ratios to the two anchors above)\n", passNs);
}

//==============================================================================
struct BlockStatistics
{
    double medianUs = 0.0, p999Us = 0.0, maxUs = 0.0, rawMaxUs = 0.0;
};

/** Statistics of each block's fastest time over the runs, plus the median over runs of the
    slowest block as measured. */
BlockStatistics statisticsOf (const std::vector<std::vector<double>>& runs)
{
    std::vector<double> fastest = runs.front(), rawMaxima;
    for (const auto& run : runs)
    {
        for (size_t i = 0; i < fastest.size(); ++i)
            fastest[i] = std::min (fastest[i], run[i]);
        rawMaxima.push_back (*std::max_element (run.begin(), run.end()));
    }

    return { median (fastest) * 1.0e6, percentile (fastest, 0.999) * 1.0e6,
             *std::max_element (fastest.begin(), fastest.end()) * 1.0e6, median (rawMaxima) * 1.0e6 };
}

void worstCaseReport (bool quick)
{
    const int repetitions = quick ? 1 : 5;
    const double halfSeconds = quick ? 0.5 : 10.0;
    const int eventEveryFrames = (int) (0.35 * benchRate);
    const TestSignal signal (halfSeconds, halfSeconds);
    const char* configurations[] { "Defaults", "AllStagesOn", "LatchedReverseStutter", "RandomStutterEvents", "FrozenCrush" };

    std::printf ("\nEvery block timed: %.0f s of noise then %.0f s of silence, an event requested every %.2f s,\n"
                 "each block's fastest of %d runs (raw max: the median over runs of the slowest block)\n",
                 halfSeconds, halfSeconds, eventEveryFrames / benchRate, repetitions);
    std::printf ("%-24s %6s %10s %10s %10s %10s %10s\n", "", "block", "median us", "p99.9 us", "max us", "max/median", "raw max us");

    for (const auto* name : configurations)
    {
        for (const int blockSize : { 64, 512 })
        {
            std::vector<std::vector<double>> runs;
            for (int repetition = 0; repetition < repetitions; ++repetition)
            {
                auto processor = makeProcessor (BenchConfigurations::named (name), blockSize);
                juce::AudioBuffer<float> buffer (2, blockSize);
                juce::MidiBuffer midi;

                // Half a second of noise first, untimed, so the run starts warm.
                for (int position = 0; position < (int) (0.5 * benchRate); position += blockSize)
                {
                    signal.fill (buffer, position);
                    processor->processBlock (buffer, midi);
                }

                std::vector<double> blockSeconds;
                int nextEvent = 0;
                for (int position = 0; position + blockSize <= signal.frames(); position += blockSize)
                {
                    if (position >= nextEvent)
                    {
                        processor->triggerRequested.store (true);
                        nextEvent += eventEveryFrames;
                    }
                    signal.fill (buffer, position);
                    const auto start = Clock::now();
                    processor->processBlock (buffer, midi);
                    blockSeconds.push_back (secondsSince (start));
                }
                runs.push_back (std::move (blockSeconds));
            }
            const auto s = statisticsOf (runs);
            std::printf ("%-24s %6d %10.2f %10.2f %10.2f %10.2f %10.2f\n", name, blockSize, s.medianUs, s.p999Us, s.maxUs,
                         s.maxUs / s.medianUs, s.rawMaxUs);
        }
    }
}

//==============================================================================
void instancesReport (bool quick)
{
    const int instanceCount = quick ? 4 : 50;
    const int blockSize = 64;
    const int repetitions = quick ? 1 : 5;
    const double seconds = quick ? 0.5 : 5.0;
    const double budgetUs = blockSize / benchRate * 1.0e6;
    const TestSignal signal (seconds, 0.0);

    std::printf ("\n%d instances prepared together on one thread, %d-sample blocks (budget %.1f us),\n"
                 "%.0f s of noise, each host block's fastest of %d runs (raw max: as for one instance)\n",
                 instanceCount, blockSize, budgetUs, seconds, repetitions);
    std::printf ("%-24s %10s %10s %10s %14s %10s %14s\n", "", "median us", "p99.9 us", "max us", "max / budget", "raw max us",
                 "raw / budget");

    for (const auto* name : { "Defaults", "AllStagesOn" })
    {
        std::vector<std::vector<double>> runs;
        for (int repetition = 0; repetition < repetitions; ++repetition)
        {
            std::vector<std::unique_ptr<TorvaneProcessor>> processors;
            for (int i = 0; i < instanceCount; ++i)
                processors.push_back (makeProcessor (BenchConfigurations::named (name), blockSize));

            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            std::vector<double> hostBlockSeconds;

            // A quarter of a second first, untimed, as for one instance.
            for (int position = 0; position < (int) (0.25 * benchRate); position += blockSize)
                for (auto& processor : processors)
                {
                    signal.fill (buffer, position);
                    processor->processBlock (buffer, midi);
                }

            for (int position = 0; position + blockSize <= signal.frames(); position += blockSize)
            {
                double hostBlock = 0.0;
                for (auto& processor : processors)
                {
                    signal.fill (buffer, position);
                    const auto start = Clock::now();
                    processor->processBlock (buffer, midi);
                    hostBlock += secondsSince (start);
                }
                hostBlockSeconds.push_back (hostBlock);
            }
            runs.push_back (std::move (hostBlockSeconds));
        }
        const auto s = statisticsOf (runs);
        std::printf ("%-24s %10.1f %10.1f %10.1f %13.1f%% %10.1f %13.1f%%\n", name, s.medianUs, s.p999Us, s.maxUs,
                     100.0 * s.maxUs / budgetUs, s.rawMaxUs, 100.0 * s.rawMaxUs / budgetUs);
    }
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    bool quick = false;
    std::vector<std::string> reports;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp (argv[i], "--only") == 0 && i + 1 < argc)
            onlyConfiguration = argv[++i];
        else
            reports.emplace_back (argv[i]);
    }

    const auto wanted = [&reports] (const char* name)
    {
        return reports.empty() || std::find (reports.begin(), reports.end(), name) != reports.end();
    };

    if (wanted ("throughput")) throughputReport (quick);
    if (wanted ("worst")) worstCaseReport (quick);
    if (wanted ("instances")) instancesReport (quick);
    return 0;
}
