#include "PitchShifter.h"

void PitchShifter::prepare (double) { reset(); }

void PitchShifter::reset()
{
    ring.fill (0.0f);
    writePos = 0;
}

float PitchShifter::processSample (float input, float) { return input; }
