#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** An input stream that passes everything through to the stream it owns and notes when its user
    asks for bytes after the last one. A decoder asks past the end only once it has used up what
    the file holds, so a reader built on this stream tells when its data has run out, which JUCE's
    compressed readers never report (they hand out zeros instead).

    The stream shows the file as it was when it was opened, or less: it never reads past the
    length the file had then, and a read that brings nothing ends the data there, so a file that
    grows or shrinks while it is decoded still comes to an end. */
class EndWatchingInputStream : public juce::InputStream
{
public:
    explicit EndWatchingInputStream (std::unique_ptr<juce::InputStream> source);

    bool wasAskedPastTheEnd() const noexcept { return askedPastTheEnd; }

    /** Readers scan ahead while they open a file; only the asks after this call count. */
    void forgetEarlierAsks() noexcept { askedPastTheEnd = false; }

    /** Ends the data before the file does, for bytes after a stream that are not part of it. */
    void endDataAt (juce::int64 length) noexcept { totalLength = juce::jmin (totalLength, length); }

    /** The file's size now, where getTotalLength() keeps the size it had when it was opened. */
    juce::int64 getSourceLengthNow() { return source->getTotalLength(); }

    /** Where the latest read started: after a PCM reader reads its first frame, the start of the
        audio, which the readers do not tell. -1 before any read. */
    juce::int64 getLastReadStart() const noexcept { return lastReadStart; }

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    std::unique_ptr<juce::InputStream> source;
    juce::int64 totalLength;
    juce::int64 lastReadStart = -1;
    bool askedPastTheEnd = false;
    bool cameUpEmpty = false;

    bool sourceIsExhausted();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EndWatchingInputStream)
};
