#include "FileDescriptorInputStream.h"

#if ! JUCE_WINDOWS

 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>

std::unique_ptr<FileDescriptorInputStream> FileDescriptorInputStream::openRegularFile (const juce::File& file)
{
    // Deciding on the path and then opening it would let another program put a FIFO or a device
    // there in between; the decision is made on what was opened instead.
    const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (descriptor < 0)
        return {};

    std::unique_ptr<FileDescriptorInputStream> stream (new FileDescriptorInputStream (descriptor));
    struct stat info;

    if (::fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
        return {};

    return stream;
}

FileDescriptorInputStream::FileDescriptorInputStream (int descriptorToOwn) noexcept : descriptor (descriptorToOwn) {}

FileDescriptorInputStream::~FileDescriptorInputStream()
{
    ::close (descriptor);
}

std::unique_ptr<FileDescriptorInputStream> FileDescriptorInputStream::createSibling() const
{
    // A duplicate names the same open file; each stream keeps its own position.
    const auto duplicate = ::fcntl (descriptor, F_DUPFD_CLOEXEC, 0);

    if (duplicate < 0)
        return {};

    return std::unique_ptr<FileDescriptorInputStream> (new FileDescriptorInputStream (duplicate));
}

juce::int64 FileDescriptorInputStream::getTotalLength()
{
    struct stat info;
    return ::fstat (descriptor, &info) == 0 ? (juce::int64) info.st_size : -1;
}

bool FileDescriptorInputStream::isExhausted()
{
    return position >= getTotalLength();
}

int FileDescriptorInputStream::read (void* destBuffer, int maxBytesToRead)
{
    auto* dest = static_cast<char*> (destBuffer);
    int total = 0;

    while (total < maxBytesToRead)
    {
        const auto got = ::pread (descriptor, dest + total, (size_t) (maxBytesToRead - total), (off_t) (position + total));

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
            break;

        total += (int) got;
    }

    position += total;
    return total;
}

juce::int64 FileDescriptorInputStream::getPosition()
{
    return position;
}

bool FileDescriptorInputStream::setPosition (juce::int64 newPosition)
{
    position = juce::jmax ((juce::int64) 0, newPosition);
    return true;
}

#endif
