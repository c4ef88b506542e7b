#include "EndWatchingInputStream.h"

#include <cerrno>

EndWatchingInputStream::EndWatchingInputStream (std::unique_ptr<juce::InputStream> sourceToUse)
    : source (std::move (sourceToUse)), totalLength (source->getTotalLength())
{
}

juce::int64 EndWatchingInputStream::getTotalLength()
{
    return totalLength;
}

bool EndWatchingInputStream::sourceIsExhausted()
{
    // A file stream asks the file system for its size on every call; a file being decoded is
    // taken to keep the size it had when it was opened.
    return totalLength >= 0 ? source->getPosition() >= totalLength : source->isExhausted();
}

bool EndWatchingInputStream::isExhausted()
{
    // libFLAC polls this before it asks for more bytes, and only when it needs them; told that
    // there are more, it asks again after every read that brings none.
    const auto exhausted = cameUpEmpty || sourceIsExhausted();
    askedPastTheEnd = askedPastTheEnd || exhausted;
    return exhausted;
}

int EndWatchingInputStream::read (void* destBuffer, int maxBytesToRead)
{
    lastReadStart = source->getPosition();

    // A short read that still delivers the last bytes is not past the end; the next ask is.
    if (maxBytesToRead > 0 && sourceIsExhausted())
        askedPastTheEnd = true;

    // Bytes appended since the file was opened are not read: a file that keeps growing would
    // otherwise keep a decoder going as long as it grows.
    const auto bytesToRead = totalLength >= 0
                               ? (int) juce::jlimit ((juce::int64) 0, (juce::int64) juce::jmax (0, maxBytesToRead),
                                                     totalLength - source->getPosition())
                               : maxBytesToRead;
    const auto bytesRead = bytesToRead > 0 ? source->read (destBuffer, bytesToRead) : 0;

    // Nothing came although bytes were asked for: the data ends here.
    if (maxBytesToRead > 0 && bytesRead <= 0)
    {
        cameUpEmpty = askedPastTheEnd = true;

        // Before the length the file had when it was opened, it has been cut meanwhile. The C
        // decoders tell a failed read from the end of a file by errno; vorbisfile, taking a cut
        // for the end while it looks for the last page, searches the file for it for good.
        if (totalLength >= 0 && source->getPosition() < totalLength)
            errno = EIO;
    }

    return bytesRead;
}

juce::int64 EndWatchingInputStream::getPosition()
{
    return source->getPosition();
}

bool EndWatchingInputStream::setPosition (juce::int64 newPosition)
{
    // Readers go back to the start once they have scanned a file to its end; what lies before
    // the point where the data ran out can still be read.
    cameUpEmpty = false;
    return source->setPosition (newPosition);
}
