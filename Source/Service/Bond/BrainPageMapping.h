#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

/** A bond page file mapped shared, its descriptor kept open so that the file's size can be
    asked while it is mapped: another program may cut the file short, and a read of a mapped
    byte the file no longer holds raises SIGBUS. Nothing on the page is touched here. Message
    thread; data() on any thread while the mapping lives. */
class BrainPageMapping
{
public:
    enum class Access { readOnly, readWrite };

    /** Maps the first numBytes of the file; data() is null when it is not a regular file of at
        least numBytes or cannot be opened or mapped. */
    BrainPageMapping (const juce::File& file, std::size_t numBytes, Access access);
    ~BrainPageMapping();

    std::uint8_t* data() const noexcept   { return address; }

    /** True while the file still holds every mapped byte (an fstat of the open descriptor);
        false when nothing is mapped. */
    bool isWhole() const noexcept;

private:
    int descriptor = -1;
    std::uint8_t* address = nullptr;
    std::size_t size = 0;

    JUCE_DECLARE_NON_COPYABLE (BrainPageMapping)
};
