#include "GrainDelay.h"

void GrainDelay::prepare (double) { reset(); }

void GrainDelay::reset()
{
    ring.fill (0.0f);
    grains = {};
    writePos = 0;
    spawnCountdown = 0;
}

float GrainDelay::processSample (float input, float, float, float, float, juce::Random&) { return input; }
