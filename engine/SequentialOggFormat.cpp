/*
 * Opens Ogg Vorbis files by walking their pages first and handing the result to a
 * SequentialOggReader. It also registers JUCE's basic formats with this one in place of JUCE's Ogg
 * format. The override releases the reader from its unique_ptr because JUCE's interface returns a
 * raw pointer.
 */
#include "SequentialOggFormat.h"

#include "SequentialOggReader.h"

juce::AudioFormatReader* SequentialOggFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    const auto start = sourceStream->getPosition();
    const auto walked = OggPageWalk::walk (*sourceStream);
    // The reader counts the data's bytes from the stream's position up to the walk's end, so the
    // stream goes back to where the walk began.
    sourceStream->setPosition (start);
    return createReaderFor (sourceStream, walked, deleteStreamIfOpeningFails).release();
}

std::unique_ptr<SequentialOggReader> SequentialOggFormat::createReaderFor (juce::InputStream* sourceStream, const OggPageWalk::Result& walked,
                                                                          bool deleteStreamIfOpeningFails)
{
    return SequentialOggReader::open (sourceStream, getFormatName(), walked, deleteStreamIfOpeningFails);
}

void SequentialOggFormat::registerBasicFormats (juce::AudioFormatManager& formats)
{
    // Only WAV is made the manager's default format.
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);

   #if JUCE_USE_FLAC
    formats.registerFormat (new juce::FlacAudioFormat(), false);
   #endif

   #if JUCE_USE_OGGVORBIS
    formats.registerFormat (new SequentialOggFormat(), false);
   #endif

   #if JUCE_MAC || JUCE_IOS
    formats.registerFormat (new juce::CoreAudioFormat(), false);
   #endif

   #if JUCE_USE_MP3AUDIOFORMAT
    formats.registerFormat (new juce::MP3AudioFormat(), false);
   #endif

   #if JUCE_USE_WINDOWS_MEDIA_FORMAT
    formats.registerFormat (new juce::WindowsMediaAudioFormat(), false);
   #endif
}
