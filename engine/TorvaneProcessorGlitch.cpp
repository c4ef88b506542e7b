// Glitch events and the six engines of TorvaneProcessor.
#include "TorvaneProcessor.h"

void TorvaneProcessor::beginGlitchBlock()
{
    if (triggerRequested.exchange (false))
        startGlitchEvent();
}

void TorvaneProcessor::pushHistory (float left, float right)
{
    historyL[(size_t) historyWritePos] = left;
    historyR[(size_t) historyWritePos] = right;
    historyWritePos = (historyWritePos + 1) & (historySize - 1);
}

void TorvaneProcessor::startGlitchEvent() {}

void TorvaneProcessor::processGlitchSample (float&, float&) {}
