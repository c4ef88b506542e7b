#pragma once

#include "TorvaneProcessor.h"

/** Tests' view of TorvaneProcessor's private state (declared friend in the processor). */
struct TorvaneProcessorTestAccess
{
    static juce::Random& random (TorvaneProcessor& p) { return p.random; }
    static float slot (TorvaneProcessor& p, int index) { return p.slot (index); }

    static bool& glitchActive (TorvaneProcessor& p) { return p.glitchActive; }
    static float& glitchRemaining (TorvaneProcessor& p) { return p.glitchRemaining; }
    static int& historyWritePos (TorvaneProcessor& p) { return p.historyWritePos; }
    static int& sliceLength (TorvaneProcessor& p) { return p.sliceLength; }
    static int& slicePos (TorvaneProcessor& p) { return p.slicePos; }
    static int& sliceRepeats (TorvaneProcessor& p) { return p.sliceRepeats; }
    static bool& sliceCaptured (TorvaneProcessor& p) { return p.sliceCaptured; }
    static float& ringPhase (TorvaneProcessor& p) { return p.ringPhase; }
    static float& gatePhase (TorvaneProcessor& p) { return p.gatePhase; }
    static int& stretchLength (TorvaneProcessor& p) { return p.stretchLength; }
    static int& stretchWritePos (TorvaneProcessor& p) { return p.stretchWritePos; }
    static bool& stretchCaptured (TorvaneProcessor& p) { return p.stretchCaptured; }
    static float& stretchReadPos (TorvaneProcessor& p) { return p.stretchReadPos; }
    static int& scatterCounter (TorvaneProcessor& p) { return p.scatterCounter; }
};
