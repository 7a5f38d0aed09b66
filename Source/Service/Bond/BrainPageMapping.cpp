/*
 * Maps a file only after the opened descriptor has proved to be a regular file of sufficient
 * length, and sets address and size last, so a non-null address means that every step succeeded.
 * isWhole repeats the same descriptor check later, against the mapped size.
 */
#include "Service/Bond/BrainPageMapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    bool brainDescriptorHolds (int descriptor, std::size_t numBytes) noexcept
    {
        struct stat status {};
        return ::fstat (descriptor, &status) == 0 && S_ISREG (status.st_mode) && status.st_size >= (off_t) numBytes;
    }
}

BrainPageMapping::BrainPageMapping (const juce::File& file, std::size_t numBytes, Access access)
{
    const auto writable = access == Access::readWrite;
    descriptor = ::open (file.getFullPathName().toRawUTF8(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);

    // The size is asked of the open file itself: a name checked first may name another by now.
    if (descriptor < 0 || numBytes == 0 || ! brainDescriptorHolds (descriptor, numBytes))
        return;

    auto* mapped = ::mmap (nullptr, numBytes, writable ? (PROT_READ | PROT_WRITE) : PROT_READ, MAP_SHARED, descriptor, 0);

    if (mapped == MAP_FAILED)
        return;

    address = static_cast<std::uint8_t*> (mapped);
    size = numBytes;
}

BrainPageMapping::~BrainPageMapping()
{
    // The constructor can return early with the descriptor open and nothing mapped, so the two are
    // released independently.
    if (address != nullptr)
        ::munmap (address, size);

    if (descriptor >= 0)
        ::close (descriptor);
}

bool BrainPageMapping::isWhole() const noexcept
{
    return address != nullptr && brainDescriptorHolds (descriptor, size);
}
