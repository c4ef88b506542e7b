#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** JUCE's Ogg Vorbis format (its writer, its name, its extensions), reading with a
    SequentialOggReader instead of JUCE's reader, which crashes on some chained streams and cuts
    streams with damage in them short. */
class SequentialOggFormat : public juce::OggVorbisAudioFormat
{
public:
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    /** JUCE's basic formats, as AudioFormatManager::registerBasicFormats registers them and in
        its order (which decides the format a file is offered to first), with this one in place of
        JUCE's Ogg Vorbis format. */
    static void registerBasicFormats (juce::AudioFormatManager& formats);
};
