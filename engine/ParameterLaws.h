#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <limits>

namespace ParameterLaws
{
/** RATE position 0..1 to the glitch rate 0.1..10 Hz; single precision with the power first. */
inline float rateFromPosition (float position) noexcept
{
    return std::pow (100.0f, position) * 0.1f;
}

/** The inverse law: a rate in Hz back to a RATE position, held to the 0.1..10 Hz span. */
inline float positionFromRate (float rate) noexcept
{
    const auto held = rate < 0.1f ? 0.1f : (rate > 10.0f ? 10.0f : rate);
    const auto position = std::log10 (held / 0.1f) * 0.5f;
    return position < 0.0f ? 0.0f : (position > 1.0f ? 1.0f : position);
}

/** Floats closer than one relative epsilon (or the smallest normal) count as equal, so assigning
    a value the parameter already holds does not notify the host again. */
inline bool approximatelyEqual (float a, float b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const auto diff = std::abs (a - b);
    return diff <= std::numeric_limits<float>::min()
        || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

/** Whether assignFloat of the value tells the host anything. */
inline bool floatAssignmentChanges (const juce::AudioParameterFloat& parameter, float value) noexcept
{
    return ! approximatelyEqual (parameter.get(), value);
}

/** Float assignment of a host parameter: snaps and clamps through the parameter's range and
    notifies the host only when the value really changes. */
inline void assignFloat (juce::AudioParameterFloat& parameter, float value)
{
    if (floatAssignmentChanges (parameter, value))
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

/** Switch assignment. A host may leave a switch's normalised value between its steps (0.18 reads
    as off), and JUCE's bool assignment sends nothing while on/off looks unchanged, so such a value
    would survive a restore that says "off". The exact step is set whenever the stored value is
    not already it. */
inline bool switchAssignmentChanges (const juce::AudioParameterBool& parameter, bool on) noexcept
{
    return static_cast<const juce::AudioProcessorParameter&> (parameter).getValue() != (on ? 1.0f : 0.0f);
}

inline void assignSwitch (juce::AudioParameterBool& parameter, bool on)
{
    if (switchAssignmentChanges (parameter, on))
        parameter.setValueNotifyingHost (on ? 1.0f : 0.0f);
}
} // namespace ParameterLaws
