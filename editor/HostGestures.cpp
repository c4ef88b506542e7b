/*
 * Counts hands per parameter, so beginChangeGesture goes out only on a parameter's first begin,
 * and endChangeGesture only when its count reaches zero; endAll, also run by the destructor, ends
 * every listed parameter once, whatever its count.
 */
#include "HostGestures.h"

#include <algorithm>

HostGestures::~HostGestures()
{
    endAll();
}

void HostGestures::begin (juce::AudioProcessorParameter* parameter)
{
    if (parameter == nullptr)
        return;

    const auto entry = std::find_if (hands.begin(), hands.end(), [parameter] (const auto& e) { return e.first == parameter; });

    if (entry != hands.end())
    {
        ++entry->second;
        return;
    }

    hands.emplace_back (parameter, 1);
    parameter->beginChangeGesture();
}

void HostGestures::end (juce::AudioProcessorParameter* parameter)
{
    const auto entry = std::find_if (hands.begin(), hands.end(), [parameter] (const auto& e) { return e.first == parameter; });

    if (parameter == nullptr || entry == hands.end())
        return;

    // With two hands on a parameter, the first end only takes its count from 2 to 1; the second
    // ends the gesture.
    if (--entry->second > 0)
        return;

    hands.erase (entry);
    parameter->endChangeGesture();
}

void HostGestures::endAll()
{
    // Taken out first: a host may answer an end by calling back into the editor.
    const auto open = std::exchange (hands, {});

    for (const auto& entry : open)
        entry.first->endChangeGesture();
}
