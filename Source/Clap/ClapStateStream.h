#pragma once

#include "Clap/ClapAbi.h"

#include <juce_core/juce_core.h>

namespace selkor::clap
{
    /** Moves a saved state through the host's streams, which may take or deliver it in
        pieces of any size. Main thread. */
    class ClapStateStream
    {
    public:
        /** Writes every byte; false when the host's stream fails or stops taking bytes. */
        static bool writeAll (const juce::MemoryBlock&, const OutputStream&);

        /** Reads until the end of the stream. False on a read error or beyond maxBytes,
            leaving the destination unspecified; true (possibly with no bytes) otherwise. */
        static bool readAll (const InputStream&, juce::MemoryBlock& destination, size_t maxBytes = defaultMaxBytes);

        /** Far beyond any real state, small enough that a runaway stream cannot exhaust memory. */
        static constexpr size_t defaultMaxBytes = (size_t) 256 * 1024 * 1024;
    };
}
