#pragma once

#include "TorvaneProcessor.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>

// libFuzzer's entry points, which each fuzz target defines.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

/** Shared by the fuzz targets and the seed writer. */
namespace FuzzSupport
{
/** JUCE's message manager, which the processor's parameters and the format readers expect. */
inline void initialiseJuce()
{
    static juce::ScopedJuceInitialiser_GUI juce;
}

/** Every file extension that the processor's basic formats claim, in registration order. A
    sample fuzz input is one selector byte (index modulo this list) followed by the file's bytes. */
inline const juce::StringArray& registeredExtensions()
{
    static const juce::StringArray extensions = [] {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        juce::StringArray all;
        for (int i = 0; i < formats.getNumKnownFormats(); ++i)
            all.addArray (formats.getKnownFormat (i)->getFileExtensions());
        return all;
    }();
    return extensions;
}
} // namespace FuzzSupport
