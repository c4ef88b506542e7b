#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Reads a file through a descriptor the stream owns, at a position of its own, so that what is
    read is the file that was opened: a rename over its path, or a link pointed elsewhere, after
    the open changes nothing. JUCE opens by path every time it makes a stream, hence this one.

    Only for systems with POSIX descriptors; elsewhere the loader keeps JUCE's file streams. */
class FileDescriptorInputStream : public juce::InputStream
{
public:
    /** Opens the file without waiting (a FIFO would wait for a writer for good) and keeps it only
        when what was opened is a regular file; null otherwise. */
    static std::unique_ptr<FileDescriptorInputStream> openRegularFile (const juce::File& file);

    ~FileDescriptorInputStream() override;

    /** Another stream over the same open file, starting at its first byte. */
    std::unique_ptr<FileDescriptorInputStream> createSibling() const;

    /** The open file's size now, which may differ from the one its path names by now. */
    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    explicit FileDescriptorInputStream (int descriptorToOwn) noexcept;

    const int descriptor;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileDescriptorInputStream)
};
