#pragma once

#include <array>
#include <cmath>

/** One second-order filter section in transposed direct form II, the arithmetic of JUCE's IIR
    filter, held in double precision. At high rates a low cutoff needs poles within about 1e-7 of
    the unit circle, which single-precision coefficients cannot place: the filter then rings up to
    infinity. Doubles keep every legal design stable from 8 kHz to 384 kHz. */
struct Biquad
{
    /** b0, b1, b2, a1, a2, each divided by a0; the default passes the signal through. */
    std::array<double, 5> coefficients { 1.0, 0.0, 0.0, 0.0, 0.0 };
    double s1 = 0.0, s2 = 0.0;

    /** Takes a design as JUCE's makers return it, { b0, b1, b2, a0, a1, a2 }, and divides it by
        a0. The state is kept, so a sweep stays smooth. */
    void setDesign (const std::array<double, 6>& design) noexcept;

    void reset() noexcept { s1 = s2 = 0.0; }

    /** No legal design and no input the processor lets through drives the state anywhere near
        this; beyond it (or at a NaN) the state is taken as lost and cleared. */
    static constexpr double runawayLevel = 1.0e20;

    /** Clears a state that has run away, so the filter recovers on its own. */
    void resetIfRunaway() noexcept
    {
        if (! (std::abs (s1) <= runawayLevel && std::abs (s2) <= runawayLevel))
            reset();
    }

    double processSample (double x) noexcept
    {
        const auto& c = coefficients;
        const auto y = c[0] * x + s1;
        s1 = c[1] * x - c[3] * y + s2;
        s2 = c[2] * x - c[4] * y;
        return y;
    }
};
