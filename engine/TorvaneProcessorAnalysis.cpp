// Oscilloscope and spectrum feeds of TorvaneProcessor.
#include "TorvaneProcessor.h"

void TorvaneProcessor::pushAnalysisSample (float) {}
