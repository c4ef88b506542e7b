#pragma once

#include <cmath>

/** Wraps of the LFO and oscillator phases and of the looped sample's play position. Each takes the
    one subtraction that ordinary increments need, so those results stay exactly what they were,
    and folds anything further out in a single step: a subtract-until-in-range loop over a runaway
    value (a restored or automated rate far out of range) would spin on the audio thread, and at
    2^24 and above subtracting 1 from a float changes nothing, so it would never end. */
namespace PhaseWrap
{
/** A phase above 1 back into (0, 1], exactly as subtracting 1 while it is above 1 does: a whole
    number of cycles lands on 1, not 0. NaN and infinity have no place in a cycle and restart at 0. */
inline float aboveOne (float phase) noexcept
{
    if (phase <= 1.0f)
        return phase;

    phase -= 1.0f;
    if (phase <= 1.0f)
        return phase;

    if (! std::isfinite (phase))
        return 0.0f;

    // The fractional part of a float is exact, so this equals the result of the long loop.
    const auto fraction = phase - std::floor (phase);
    return fraction == 0.0f ? 1.0f : fraction;
}

/** A play position at or past the end back into [0, length), as repeated subtraction of the length
    would put it (each of those subtractions is exact, and so is the remainder). */
inline double intoLoop (double position, double length) noexcept
{
    if (position < length)
        return position;

    position -= length;
    if (position < length)
        return position;

    position = std::fmod (position, length);
    return position < length ? position : 0.0;
}
} // namespace PhaseWrap
