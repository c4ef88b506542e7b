#pragma once

#include "SequentialOggReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** JUCE's Ogg Vorbis format (its writer, its name, its extensions), reading with a
    SequentialOggReader instead of JUCE's reader, which crashes on some chained streams and cuts
    streams with damage in them short. */
class SequentialOggFormat : public juce::OggVorbisAudioFormat
{
public:
    /** Walks the stream's pages from its current position, then reads what the walk found. */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    /** A reader for a stream whose pages have been walked already. */
    std::unique_ptr<SequentialOggReader> createReaderFor (juce::InputStream* sourceStream, const OggPageWalk::Result& walked,
                                                          bool deleteStreamIfOpeningFails);

    /** JUCE's basic formats, as AudioFormatManager::registerBasicFormats registers them and in
        its order (which decides the format a file is offered to first), with this one in place of
        JUCE's Ogg Vorbis format. */
    static void registerBasicFormats (juce::AudioFormatManager& formats);
};
