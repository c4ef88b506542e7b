// Throughput of processBlock on 512-sample stereo blocks at 48 kHz, in named configurations.
// The "realtime" counter is how many times faster than real time the block runs.
#include "TorvaneProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int benchBlock = 512;

using Setup = std::function<void (TorvaneProcessor&)>;

void runBlocks (benchmark::State& state, const Setup& setup)
{
    auto processor = std::make_unique<TorvaneProcessor>();
    setup (*processor);
    processor->prepareToPlay (benchRate, benchBlock);

    juce::AudioBuffer<float> buffer (2, benchBlock);
    juce::MidiBuffer midi;
    juce::Random noise (1234);

    for (auto _ : state)
    {
        state.PauseTiming();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < benchBlock; ++i)
                buffer.setSample (c, i, noise.nextFloat() * 0.5f - 0.25f);
        state.ResumeTiming();

        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const double audioSeconds = (double) state.iterations() * benchBlock / benchRate;
    state.counters["realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

void set (TorvaneProcessor& p, int slot, float value) { p.setParameterValue (slot, value); }

void allStagesOn (TorvaneProcessor& p)
{
    set (p, ParamSlot::crush, 0.5f);
    set (p, ParamSlot::pitch, 7.0f);
    set (p, ParamSlot::filterOn, 1.0f);
    set (p, ParamSlot::mdepth, 0.5f);
    set (p, ParamSlot::mlfo, 2.0f);
    set (p, ParamSlot::menv, 0.5f);
    set (p, ParamSlot::swid1, 0.2f);
    set (p, ParamSlot::swid2, 0.8f);
    set (p, ParamSlot::swid3, 0.3f);
    set (p, ParamSlot::swid4, 0.9f);
    set (p, ParamSlot::gmix, 0.5f);
    set (p, ParamSlot::pandep, 0.5f);
    set (p, ParamSlot::panrate, 1.0f);
    set (p, ParamSlot::drywet, 0.5f);
}

// An event requested under freeze runs its start action (Stretch captures, then plays back) and
// is held for the whole run.
void freezeEngine (TorvaneProcessor& p, int mode)
{
    set (p, ParamSlot::mode, (float) mode);
    set (p, ParamSlot::amount, 0.7f);
    set (p, ParamSlot::freeze, 1.0f);
    p.triggerRequested.store (true);
}
} // namespace

static void Defaults (benchmark::State& s) { runBlocks (s, [] (TorvaneProcessor&) {}); }
static void AllStagesOn (benchmark::State& s) { runBlocks (s, allStagesOn); }
static void PitchOn (benchmark::State& s) { runBlocks (s, [] (TorvaneProcessor& p) { set (p, ParamSlot::pitch, 7.0f); }); }
static void GrainOn (benchmark::State& s) { runBlocks (s, [] (TorvaneProcessor& p) { set (p, ParamSlot::gmix, 0.5f); }); }
static void PitchAndGrainOn (benchmark::State& s)
{
    runBlocks (s, [] (TorvaneProcessor& p) { set (p, ParamSlot::pitch, 7.0f); set (p, ParamSlot::gmix, 0.5f); });
}
static void FrozenEngine (benchmark::State& s)
{
    const auto mode = (int) s.range (0);
    runBlocks (s, [mode] (TorvaneProcessor& p) { freezeEngine (p, mode); });
}

BENCHMARK (Defaults);
BENCHMARK (AllStagesOn);
BENCHMARK (PitchOn);
BENCHMARK (GrainOn);
BENCHMARK (PitchAndGrainOn);
BENCHMARK (FrozenEngine)->ArgName ("mode")->DenseRange (0, 5);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
