#pragma once

#include "TorvaneProcessor.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

/** Named settings of the processor that the benchmarks time and the output checksums pin down.
    Each one sets values through the processor's public interface before prepareToPlay, so a
    benchmark and a test that apply the same setting run the same code paths. Between them they
    reach every optional stage of the chain and every glitch engine, with events that refill the
    Stutter slice, a pan that never moves and a metafilter that is never modulated. */
namespace BenchConfigurations
{
struct Configuration
{
    std::string name;
    std::function<void (TorvaneProcessor&)> apply;
};

inline void set (TorvaneProcessor& p, int slot, float value) { p.setParameterValue (slot, value); }

inline void allStagesOn (TorvaneProcessor& p)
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

/** An event requested under freeze runs its start action (Stretch captures, then plays back) and
    is held for the whole run. */
inline void freezeEngine (TorvaneProcessor& p, GlitchMode mode)
{
    set (p, ParamSlot::mode, (float) mode);
    set (p, ParamSlot::amount, 0.7f);
    set (p, ParamSlot::freeze, 1.0f);
    p.triggerRequested.store (true);
}

inline const std::vector<Configuration>& all()
{
    static const std::vector<Configuration> configurations {
        { "Defaults", [] (TorvaneProcessor&) {} },
        { "AllStagesOn", allStagesOn },
        { "PitchOn", [] (TorvaneProcessor& p) { set (p, ParamSlot::pitch, 7.0f); } },
        { "GrainOn", [] (TorvaneProcessor& p) { set (p, ParamSlot::gmix, 0.5f); } },
        { "PitchAndGrainOn", [] (TorvaneProcessor& p) { set (p, ParamSlot::pitch, 7.0f); set (p, ParamSlot::gmix, 0.5f); } },
        { "StaticPanAndFilter", [] (TorvaneProcessor& p)
          {
              set (p, ParamSlot::pan, 0.6f);
              set (p, ParamSlot::filterOn, 1.0f);
              set (p, ParamSlot::mtype, 0.5f);
              set (p, ParamSlot::mfreq, 2500.0f);
              set (p, ParamSlot::mres, 3.0f);
          } },
        // A latched event, reversed: the slice plays backwards and refills after its passes.
        { "LatchedReverseStutter", [] (TorvaneProcessor& p)
          {
              set (p, ParamSlot::amount, 0.3f);
              set (p, ParamSlot::rate, 2.5f);
              set (p, ParamSlot::reverse, 1.0f);
              p.modeLatched.store (true);
              p.triggerRequested.store (true);
          } },
        // Random events at a high rate, each taking a fresh slice of its own length.
        { "RandomStutterEvents", [] (TorvaneProcessor& p)
          {
              set (p, ParamSlot::amount, 0.9f);
              set (p, ParamSlot::rate, 4.0f);
              p.paramValues[(size_t) ParamSlot::autoTrigger].store (1.0f);
          } },
        // Random Scatter events with the grain on: both draw from the one random generator.
        { "GrainWithRandomScatter", [] (TorvaneProcessor& p)
          {
              set (p, ParamSlot::gmix, 0.5f);
              set (p, ParamSlot::gspray, 0.8f);
              set (p, ParamSlot::mode, (float) GlitchMode::Scatter);
              set (p, ParamSlot::amount, 0.6f);
              set (p, ParamSlot::rate, 3.0f);
              p.paramValues[(size_t) ParamSlot::autoTrigger].store (1.0f);
          } },
        { "FrozenStutter", [] (TorvaneProcessor& p) { freezeEngine (p, GlitchMode::Stutter); } },
        { "FrozenCrush", [] (TorvaneProcessor& p) { freezeEngine (p, GlitchMode::Crush); } },
        { "FrozenRingMod", [] (TorvaneProcessor& p) { freezeEngine (p, GlitchMode::RingMod); } },
        { "FrozenGate", [] (TorvaneProcessor& p) { freezeEngine (p, GlitchMode::Gate); } },
        { "FrozenStretch", [] (TorvaneProcessor& p) { freezeEngine (p, GlitchMode::Stretch); } },
        { "FrozenScatter", [] (TorvaneProcessor& p) { freezeEngine (p, GlitchMode::Scatter); } },
    };
    return configurations;
}

inline const Configuration& named (const std::string& name)
{
    for (const auto& configuration : all())
        if (configuration.name == name)
            return configuration;
    throw std::invalid_argument ("no configuration named " + name);
}
} // namespace BenchConfigurations
