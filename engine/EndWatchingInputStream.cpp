#include "EndWatchingInputStream.h"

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
    // libFLAC polls this before it asks for more bytes, and only when it needs them.
    const auto exhausted = sourceIsExhausted();
    askedPastTheEnd = askedPastTheEnd || exhausted;
    return exhausted;
}

int EndWatchingInputStream::read (void* destBuffer, int maxBytesToRead)
{
    // A short read that still delivers the last bytes is not past the end; the next ask is.
    if (maxBytesToRead > 0 && sourceIsExhausted())
        askedPastTheEnd = true;

    return source->read (destBuffer, maxBytesToRead);
}

juce::int64 EndWatchingInputStream::getPosition()
{
    return source->getPosition();
}

bool EndWatchingInputStream::setPosition (juce::int64 newPosition)
{
    return source->setPosition (newPosition);
}
