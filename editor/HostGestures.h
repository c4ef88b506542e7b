#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

/** The host change gestures an editor holds open, one per parameter however many hands are on it.

    A host records a parameter in its Touch and Latch modes only while a gesture on it is open, and
    plays its automation back over it otherwise, so every edit from the editor lies inside one.
    Touches on one parameter can overlap (a wheel notch under a held knob, the pad and a knob both
    on AMOUNT): the host hears the first begin and the last end, never a nested pair. Whatever is
    still open when the editor goes (a window closed under a held knob) is ended, or the host would
    go on writing that parameter as if it were held. Message thread only. */
class HostGestures
{
public:
    HostGestures() = default;
    ~HostGestures();

    /** A hand goes onto the parameter; a null parameter is ignored. */
    void begin (juce::AudioProcessorParameter* parameter);

    /** A hand leaves it; an end with no hand on it is ignored. */
    void end (juce::AudioProcessorParameter* parameter);

    /** Runs the change inside a gesture on each of the parameters. */
    template <typename Change>
    void around (const std::vector<juce::AudioProcessorParameter*>& parameters, Change&& change)
    {
        for (auto* parameter : parameters)
            begin (parameter);

        std::forward<Change> (change)();

        for (auto* parameter : parameters)
            end (parameter);
    }

    /** Ends every gesture still open. */
    void endAll();

private:
    std::vector<std::pair<juce::AudioProcessorParameter*, int>> hands;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostGestures)
};
