// Cost of processBlock at 48 kHz stereo, in three reports:
//   throughput  Google Benchmark times every named configuration and three anchors (a JUCE
//               pass-through processor, a JUCE biquad per channel, a small chain of JUCE
//               processors) on 512-sample blocks, the repetitions of all of them interleaved in a
//               random order so machine noise hits all of them alike; its "realtime" counter is
//               times faster than real time, and a table after the run gives each median as
//               biquads, times the chain and times real time;
//   worst       every block of a long run timed on its own (signal, then silence, glitch events
//               firing): median, 99.9th percentile, maximum and maximum over median;
//   instances   50 instances prepared together on one thread, each host block running all of
//               them: the slowest host block as a share of its real-time budget.
// The last two run the same input several times and take each block's fastest time: a block that
// is slow by its own work is slow in every run, while an interrupt or a preemption (some 10 us
// on a virtual machine, several times a 64-sample block) lands on another block each time. The
// raw maximum, with those included, is shown as well. Google Benchmark's repetition model has no
// place for per-block statistics over runs, so these two time by themselves after it.
// Usage: qm_bench [throughput] [worst] [instances] [--quick] [--only NAME] [--benchmark_...]; no
// report name runs all three (--help prints the usage). --quick shrinks every count to a smoke run
// that only shows the program still works; --only keeps one configuration in every report (the
// throughput report keeps its anchors too), for a profiler. Google
// Benchmark's own flags apply to the throughput report and override its defaults here; with a
// --benchmark_format other than console the table is left out, while --benchmark_out writes
// another format to a file beside the console output and the table.
#include "BenchConfigurations.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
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

    /** Copies the frames from `start` (wrapping) into the buffer. A copy rather than a loop of
        single samples, because the throughput benchmarks fill a block for every one they time and
        the cheapest anchor would otherwise spend nearly all its wall-clock time here. */
    void fill (juce::AudioBuffer<float>& buffer, int start) const
    {
        const auto length = audio.getNumSamples();
        for (int done = 0; done < buffer.getNumSamples();)
        {
            const auto from = (start + done) % length;
            const auto count = std::min (buffer.getNumSamples() - done, length - from);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.copyFrom (c, done, audio, c % 2, from, count);
            done += count;
        }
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

juce::dsp::ProcessSpec stereoBlockSetup() { return { benchRate, (juce::uint32) throughputBlock, 2 }; }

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
        const auto setup = stereoBlockSetup();
        chorus.prepare (setup);
        phaser.prepare (setup);
        filter.prepare (setup);
        filter.setCutoffFrequency (2000.0f);
        filter.setResonance (1.0f);
        const float frequencies[] { 100.0f, 400.0f, 1600.0f, 5000.0f, 12000.0f };
        for (size_t i = 0; i < biquads.size(); ++i)
        {
            *biquads[i].state = *juce::dsp::IIR::Coefficients<float>::makePeakFilter (benchRate, frequencies[i], 1.0f, 1.5f);
            biquads[i].prepare (setup);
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
// Throughput: Google Benchmark times each item one block per iteration, with the fill of the
// block from the test signal left out of the time (hence manual time), and the table after the
// run relates every median to the anchors' medians from the same run.

struct ThroughputItem
{
    std::string name, label;
    std::function<void (juce::AudioBuffer<float>&)> process;
    int position = 0;
};

void timeBlocks (benchmark::State& state, ThroughputItem& item, const TestSignal& signal)
{
    juce::AudioBuffer<float> buffer (2, throughputBlock);
    for (auto _ : state)
    {
        signal.fill (buffer, item.position);
        item.position = (item.position + throughputBlock) % signal.frames();
        const auto start = Clock::now();
        item.process (buffer);
        state.SetIterationTime (secondsSince (start));
    }
    // Audio seconds per second spent processing: how many times faster than real time.
    state.counters["realtime"] = benchmark::Counter (throughputBlock / benchRate, benchmark::Counter::kIsIterationInvariantRate);
}

/** The console output as usual, keeping each benchmark's median time per block for the table. */
class ThroughputReporter : public benchmark::ConsoleReporter
{
public:
    using benchmark::ConsoleReporter::ConsoleReporter;

    void ReportRuns (const std::vector<Run>& runs) override
    {
        benchmark::ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            if (run.error_occurred)
                continue;
            auto& result = results[run.run_name.function_name];
            repetitions = std::max (repetitions, run.repetitions);
            const auto seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier (run.time_unit);
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                result.medianSeconds = seconds;
            else if (run.run_type == Run::RT_Iteration)
                result.repetitionSeconds.push_back (seconds);
        }
    }

    /** Median nanoseconds per frame, or a negative number if the benchmark did not run. With a
        single repetition there is no median aggregate, only the one run. */
    double nsPerFrame (const std::string& name) const
    {
        const auto found = results.find (name);
        if (found == results.end())
            return -1.0;
        const auto& result = found->second;
        const auto seconds = result.medianSeconds >= 0.0 ? result.medianSeconds : median (result.repetitionSeconds);
        return seconds * 1.0e9 / throughputBlock;
    }

    int64_t repetitions = 0;

private:
    struct Result
    {
        double medianSeconds = -1.0;
        std::vector<double> repetitionSeconds {};
    };
    std::map<std::string, Result> results;
};

void printRatio (double numerator, double denominator, const char* format)
{
    if (denominator > 0.0)
        std::printf (format, numerator / denominator);
    else
        std::printf ("%10s ", "-");
}

/** How the throughput report prints, from the Google Benchmark flags it is given: the table goes
    with the console format only, and colour follows --benchmark_color as Google Benchmark's own
    console output would. */
struct OutputChoice
{
    bool console = true;
    std::string colour = "auto";

    bool inColour() const
    {
        if (colour == "auto")
            return isatty (fileno (stdout)) != 0;
        return colour == "true" || colour == "yes" || colour == "1";
    }
};

int throughputReport (std::vector<char*> arguments, bool quick, const std::string& only, const OutputChoice& output)
{
    // Defaults before the caller's own --benchmark_ flags, which, parsed later, win. Interleaving
    // runs the repetitions of all benchmarks in a random order, so a noisy stretch of the machine
    // falls on the anchors as much as on the configurations.
    std::vector<std::string> defaults { "--benchmark_enable_random_interleaving=true", "--benchmark_display_aggregates_only=true" };
    if (quick)
        defaults.insert (defaults.end(), { "--benchmark_repetitions=2", "--benchmark_min_time=0.001" });
    else
        defaults.insert (defaults.end(), { "--benchmark_repetitions=15", "--benchmark_min_time=0.02", "--benchmark_min_warmup_time=0.05" });
    for (size_t i = 0; i < defaults.size(); ++i)
        arguments.insert (arguments.begin() + 1 + (std::ptrdiff_t) i, defaults[i].data());
    auto argc = (int) arguments.size();
    arguments.push_back (nullptr);
    benchmark::Initialize (&argc, arguments.data());
    if (benchmark::ReportUnrecognizedArguments (argc, arguments.data()))
        return 1;

    const TestSignal signal (4.0, 0.0);

    PassThroughProcessor passThrough;
    passThrough.prepareToPlay (benchRate, throughputBlock);
    BiquadAnchor biquad;
    JuceChainAnchor chain;
    juce::MidiBuffer midi;

    std::vector<std::unique_ptr<ThroughputItem>> items;
    const auto add = [&items] (std::string name, std::string label, std::function<void (juce::AudioBuffer<float>&)> process)
    { items.push_back (std::make_unique<ThroughputItem> (ThroughputItem { std::move (name), std::move (label), std::move (process) })); };

    add ("Anchor/PassThrough", "pass-through AudioProcessor", [&] (juce::AudioBuffer<float>& b) { passThrough.processBlock (b, midi); });
    add ("Anchor/Biquad", "JUCE biquad per channel", [&] (juce::AudioBuffer<float>& b) { biquad.process (b); });
    add ("Anchor/JuceChain", "JUCE chain", [&] (juce::AudioBuffer<float>& b) { chain.process (b); });
    const size_t anchorCount = items.size();

    std::vector<std::unique_ptr<TorvaneProcessor>> processors;
    for (const auto& configuration : BenchConfigurations::all())
    {
        if (! only.empty() && configuration.name != only)
            continue;
        processors.push_back (makeProcessor (configuration, throughputBlock));
        auto* processor = processors.back().get();
        add (configuration.name, configuration.name, [processor, &midi] (juce::AudioBuffer<float>& b) { processor->processBlock (b, midi); });
    }

    for (auto& owned : items)
        benchmark::RegisterBenchmark (owned->name.c_str(), [&item = *owned, &signal] (benchmark::State& state) { timeBlocks (state, item, signal); })
            ->UseManualTime();

    if (! output.console)
    {
        // Another output format is for a program to read; the table would only get in its way.
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }

    ThroughputReporter reporter (output.inColour() ? benchmark::ConsoleReporter::OO_ColorTabular
                                                   : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks (&reporter);
    std::fflush (stdout);

    const auto passNs = reporter.nsPerFrame (items[0]->name);
    const auto biquadNs = reporter.nsPerFrame (items[1]->name);
    const auto chainNs = reporter.nsPerFrame (items[2]->name);
    const auto frameBudgetNs = 1.0e9 / benchRate;

    std::printf ("\nThroughput, 48 kHz stereo, %d-sample blocks, median of %d repetitions\n", throughputBlock, (int) reporter.repetitions);
    std::printf ("%-28s %10s %10s %10s %12s\n", "", "ns/frame", "biquads", "x chain", "x real time");
    bool anchorShown = false, separated = false;
    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto ns = reporter.nsPerFrame (items[i]->name);
        if (ns < 0.0)
            continue;
        anchorShown = anchorShown || i < anchorCount;
        if (i >= anchorCount && anchorShown && ! separated)
        {
            std::printf ("%-28s\n", "--");
            separated = true;
        }
        std::printf ("%-28s %10.2f ", items[i]->label.c_str(), ns);
        printRatio (ns, biquadNs, "%10.2f ");
        printRatio (ns, chainNs, "%10.3f ");
        std::printf ("%12.0f\n", frameBudgetNs / ns);
    }
    if (passNs >= 0.0)
        std::printf ("(pass-through %.2f ns/frame; biquads and x chain are ratios to the two anchors above)\n", passNs);
    benchmark::Shutdown();
    return 0;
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

/** The configurations a report times: its own choice, or the one --only names. */
std::vector<std::string> chosenConfigurations (std::vector<std::string> reportDefaults, const std::string& only)
{
    return only.empty() ? reportDefaults : std::vector<std::string> { only };
}

void worstCaseReport (bool quick, const std::string& only)
{
    const int repetitions = quick ? 1 : 5;
    const double halfSeconds = quick ? 0.5 : 10.0;
    const int eventEveryFrames = (int) (0.35 * benchRate);
    const TestSignal signal (halfSeconds, halfSeconds);
    const auto configurations = chosenConfigurations ({ "Defaults", "AllStagesOn", "LatchedReverseStutter", "RandomStutterEvents", "FrozenCrush" }, only);

    std::printf ("\nEvery block timed: %g s of noise then %g s of silence, an event requested every %.2f s,\n"
                 "each block's fastest of %d runs (raw max: the median over runs of the slowest block)\n",
                 halfSeconds, halfSeconds, eventEveryFrames / benchRate, repetitions);
    std::printf ("%-24s %6s %10s %10s %10s %10s %10s\n", "", "block", "median us", "p99.9 us", "max us", "max/median", "raw max us");

    for (const auto& name : configurations)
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
            std::printf ("%-24s %6d %10.2f %10.2f %10.2f %10.2f %10.2f\n", name.c_str(), blockSize, s.medianUs, s.p999Us, s.maxUs,
                         s.maxUs / s.medianUs, s.rawMaxUs);
        }
    }
}

//==============================================================================
void instancesReport (bool quick, const std::string& only)
{
    const int instanceCount = quick ? 4 : 50;
    const int blockSize = 64;
    const int repetitions = quick ? 1 : 5;
    const double seconds = quick ? 0.5 : 5.0;
    const double budgetUs = blockSize / benchRate * 1.0e6;
    const TestSignal signal (seconds, 0.0);

    std::printf ("\n%d instances prepared together on one thread, %d-sample blocks (budget %.1f us),\n"
                 "%g s of noise, each host block's fastest of %d runs (raw max: as for one instance)\n",
                 instanceCount, blockSize, budgetUs, seconds, repetitions);
    std::printf ("%-24s %10s %10s %10s %14s %10s %14s\n", "", "median us", "p99.9 us", "max us", "max / budget", "raw max us",
                 "raw / budget");

    for (const auto& name : chosenConfigurations ({ "Defaults", "AllStagesOn" }, only))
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
        std::printf ("%-24s %10.1f %10.1f %10.1f %13.1f%% %10.1f %13.1f%%\n", name.c_str(), s.medianUs, s.p999Us, s.maxUs,
                     100.0 * s.maxUs / budgetUs, s.rawMaxUs, 100.0 * s.rawMaxUs / budgetUs);
    }
}
} // namespace

namespace
{
void printUsage()
{
    std::printf (
        "Usage: qm_bench [throughput] [worst] [instances] [--quick] [--only NAME] [--benchmark_...]\n"
        "\n"
        "Times the engine's processBlock at 48 kHz stereo. No report name runs all three reports:\n"
        "  throughput   every configuration on %d-sample blocks, timed by Google Benchmark with its\n"
        "               repetitions interleaved with three JUCE anchors (pass-through, biquad, chain),\n"
        "               then each median as ns/frame, biquads, times the chain and times real time\n"
        "  worst        every block of a long run timed, at 64 and 512 samples: median, 99.9th\n"
        "               percentile and maximum of each block's fastest run\n"
        "  instances    50 instances on one thread, 64-sample blocks: the slowest host block as a\n"
        "               share of its real-time budget\n"
        "\n"
        "Options:\n"
        "  --only NAME  one configuration in every report (throughput keeps its anchors)\n"
        "  --quick      every count shrunk to a smoke run that only shows the program works\n"
        "  --help, -h   this text\n"
        "\n"
        "Configurations:",
        throughputBlock);
    size_t column = std::strlen ("Configurations:");
    for (const auto& configuration : BenchConfigurations::all())
    {
        if (column + 1 + configuration.name.size() > 96)
        {
            std::printf ("\n ");
            column = 1;
        }
        std::printf (" %s", configuration.name.c_str());
        column += 1 + configuration.name.size();
    }
    std::printf ("\n\n"
                 "Google Benchmark's flags below apply to the throughput report and override its\n"
                 "defaults. Debian's libbenchmark 1.7 reads --benchmark_min_time as a bare number of\n"
                 "seconds (--benchmark_min_time=0.05, not 0.05s).\n\n");
    std::fflush (stdout);
    benchmark::PrintDefaultHelp();
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Google Benchmark writes its context to stderr at the start; line by line, a captured run
    // keeps everything in the order it happened.
    std::setvbuf (stdout, nullptr, _IOLBF, 0);

    bool quick = false;
    OutputChoice output;
    std::string only;
    std::vector<std::string> reports;
    std::vector<char*> benchmarkArguments { argv[0] };
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument (argv[i]);
        if (argument == "--quick")
            quick = true;
        else if (argument == "--help" || argument == "-h")
        {
            printUsage();
            return 0;
        }
        else if (argument == "--only")
        {
            if (i + 1 == argc)
            {
                std::fprintf (stderr, "qm_bench: --only needs a configuration name\n");
                return 1;
            }
            only = argv[++i];
        }
        else if (argument == "throughput" || argument == "worst" || argument == "instances")
            reports.push_back (argument);
        else
        {
            if (argument.rfind ("--benchmark_format=", 0) == 0)
                output.console = argument == "--benchmark_format=console";
            if (argument.rfind ("--benchmark_color=", 0) == 0)
                output.colour = argument.substr (std::strlen ("--benchmark_color="));
            benchmarkArguments.push_back (argv[i]);
        }
    }

    if (! only.empty() && std::none_of (BenchConfigurations::all().begin(), BenchConfigurations::all().end(),
                                        [&only] (const auto& configuration) { return configuration.name == only; }))
    {
        std::fprintf (stderr, "qm_bench: no configuration named %s\n", only.c_str());
        return 1;
    }

    const auto wanted = [&reports] (const char* name)
    {
        return reports.empty() || std::find (reports.begin(), reports.end(), name) != reports.end();
    };

    if (wanted ("throughput"))
        if (const auto failed = throughputReport (benchmarkArguments, quick, only, output))
            return failed;
    if (wanted ("worst")) worstCaseReport (quick, only);
    if (wanted ("instances")) instancesReport (quick, only);
    return 0;
}
