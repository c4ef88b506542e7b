#include "Biquad.h"

void Biquad::setDesign (const std::array<double, 6>& design) noexcept
{
    // Dividing (rather than multiplying by 1 / a0, as JUCE does) rounds each coefficient once, so
    // a design whose numerator equals its denominator, a band at its neutral width, comes out as
    // exactly 1, a1, a2 over 1, a1, a2 and passes the signal through unchanged.
    const auto a0 = design[3];
    if (a0 == 0.0)
    {
        coefficients = {};
        return;
    }
    coefficients = { design[0] / a0, design[1] / a0, design[2] / a0, design[4] / a0, design[5] / a0 };
}
