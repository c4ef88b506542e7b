// Writes the fuzzers' seed corpora into <folder>/state and <folder>/sample: the stored state
// blocks of the tests and states built to nest deep, hold many names or many entities, one short
// tone per registered audio format and channel layout, one file per format whose header claims far
// more audio than the file holds, files with bytes before their audio, and Ogg streams chained,
// cut, damaged or crowded.
#include "../support/HostileStates.h"
#include "../support/LyingAudioFiles.h"
#include "FuzzSupport.h"

#include <iostream>

namespace
{
/** Writes one sample seed: a selector byte for the extension the fuzz target writes the file
    under, then the file's bytes. */
bool writeSeed (const juce::File& folder, const juce::String& name, const juce::String& extension, const juce::MemoryBlock& file)
{
    if (file.isEmpty())
        return false;

    juce::MemoryBlock seed;
    seed.append (std::array<uint8_t, 1> { (uint8_t) FuzzSupport::registeredExtensions().indexOf (extension) }.data(), 1);
    seed.append (file.getData(), file.getSize());
    return folder.getChildFile (name).replaceWithData (seed.getData(), seed.getSize());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: qm_fuzz_seeds <folder>\n";
        return 2;
    }

    FuzzSupport::initialiseJuce();
    const juce::File root (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto stateFolder = root.getChildFile ("state");
    const auto sampleFolder = root.getChildFile ("sample");
    stateFolder.createDirectory();
    sampleFolder.createDirectory();

    for (const auto& stored : juce::File (QM_TEST_DATA_DIR).findChildFiles (juce::File::findFiles, false, "*.state"))
        stored.copyFileTo (stateFolder.getChildFile (stored.getFileName()));

    // Sized to fit the fuzzer's input limit: deep enough to overflow a small stack without the
    // nesting limit, and more names than the parser may intern.
    const struct
    {
        const char* name;
        std::string text;
    } hostileStates[] = {
        { "nested-2000", HostileStates::nested (2000, true) },
        { "attributes-5000", HostileStates::manyAttributes (5000) },
        { "element-names-5000", HostileStates::manyElementNames (5000) },
        { "subset-and-unknown-entities", HostileStates::unknownEntitiesAfterADocumentType (1000, 1000) },
        { "key-of-5000-entities", HostileStates::entitiesInTheKey ("&amp;", 5000) },
    };
    for (const auto& hostile : hostileStates)
    {
        const auto block = HostileStates::block (hostile.text);
        stateFolder.getChildFile (hostile.name).replaceWithData (block.getData(), block.getSize());
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    int written = 0;
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        const auto extension = format->getFileExtensions()[0];
        // A format without a writer (MP3) makes no tone.
        const auto depths = format->getPossibleBitDepths();
        for (const int channels : { 1, 2 })
            written += writeSeed (sampleFolder, extension.substring (1) + "-" + juce::String (channels) + "ch", extension,
                                  LyingAudioFiles::encodedTone (*format, channels, 256, depths.isEmpty() ? 16 : depths.getFirst()))
                         ? 1 : 0;
    }

    const struct
    {
        const char* extension;
        juce::MemoryBlock file;
    } lyingFiles[] = {
        { ".wav", LyingAudioFiles::wav() },
        { ".aiff", LyingAudioFiles::aiff() },
        { ".flac", LyingAudioFiles::flac() },
        { ".ogg", LyingAudioFiles::ogg() },
        { ".mp3", LyingAudioFiles::mp3() },
    };
    for (const auto& lying : lyingFiles)
        written += writeSeed (sampleFolder, juce::String (lying.extension).substring (1) + "-lying-header", lying.extension, lying.file) ? 1 : 0;

    // Bytes before the audio, which the readers search past (the FLAC reader once through a
    // whole file of zeros): a tag, other bytes, and a tag followed by no audio at all.
    juce::FlacAudioFormat flacFormat;
    const auto flac = LyingAudioFiles::encodedTone (flacFormat, 2, 256, 16);
    juce::MemoryBlock spaces (1000), zeros (65536, true);
    spaces.fillWith (' ');
    const struct
    {
        const char* name;
        const char* extension;
        juce::MemoryBlock file;
    } prefixedFiles[] = {
        { "flac-behind-a-tag", ".flac", LyingAudioFiles::joined ({ LyingAudioFiles::id3Tag (100), flac }) },
        { "flac-behind-other-bytes", ".flac", LyingAudioFiles::joined ({ spaces, flac }) },
        { "flac-tag-then-zeros", ".flac", LyingAudioFiles::joined ({ LyingAudioFiles::id3Tag (100), zeros }) },
        { "mp3-behind-a-tag", ".mp3", LyingAudioFiles::joined ({ LyingAudioFiles::id3Tag (100), LyingAudioFiles::mp3() }) },
    };
    for (const auto& prefixed : prefixedFiles)
        written += writeSeed (sampleFolder, prefixed.name, prefixed.extension, prefixed.file) ? 1 : 0;

    // Ogg streams as people make them: links of different layouts joined end to end, a stream cut
    // off in its audio page and continued by another, a damaged page, pages a tool put in without
    // numbering them into the stream, granule positions that jump, and a link that carries more
    // logical streams than the loader takes.
    juce::OggVorbisAudioFormat oggFormat;
    const auto stereoOgg = LyingAudioFiles::encodedTone (oggFormat, 2, 256, 16);
    const auto monoOgg = LyingAudioFiles::encodedTone (oggFormat, 1, 256, 16);
    const auto audioPage = LyingAudioFiles::oggPages (stereoOgg).back();
    auto damagedOgg = stereoOgg;
    damagedOgg[audioPage.start + 27] = (char) (damagedOgg[audioPage.start + 27] ^ 0x10);
    const struct
    {
        const char* name;
        juce::MemoryBlock file;
    } oggFiles[] = {
        { "ogg-chain-stereo-then-mono", LyingAudioFiles::joined ({ stereoOgg, monoOgg }) },
        { "ogg-cut-and-continued",
          LyingAudioFiles::joined ({ juce::MemoryBlock (stereoOgg.getData(), audioPage.start + audioPage.size / 2), stereoOgg }) },
        { "ogg-damaged-page", damagedOgg },
        { "ogg-empty-pages-numbered-like-the-next",
          LyingAudioFiles::oggWithEmptyPages (stereoOgg, 2, 8, LyingAudioFiles::EmptyPages::numberedLikeTheNextPage, true) },
        { "ogg-granules-jumping", LyingAudioFiles::oggWithGranulesMoved (stereoOgg, 2, 1000) },
        { "ogg-after-empty-streams", LyingAudioFiles::oggAfterEmptyStreams (stereoOgg, 70) },
    };
    for (const auto& ogg : oggFiles)
        written += writeSeed (sampleFolder, ogg.name, ".ogg", ogg.file) ? 1 : 0;

    std::cout << "wrote " << written << " sample seeds\n";
    return written > 0 ? 0 : 1;
}
