/*
 * Copies state between a memory block and the host's stream callbacks, looping because one call
 * may move only part of the data. Writing ends when no bytes remain, reading when the host returns
 * zero. Both give false if the callback is null or returns an impossible count.
 */
#include "Clap/ClapStateStream.h"

namespace selkor::clap
{
    bool ClapStateStream::writeAll (const juce::MemoryBlock& block, const OutputStream& stream)
    {
        if (stream.write == nullptr)
            return false;

        auto* data = static_cast<const char*> (block.getData());
        std::uint64_t remaining = block.getSize();

        while (remaining > 0)
        {
            const auto written = stream.write (&stream, data, remaining);

            // A count above remaining would wrap the unsigned subtraction below and send the loop
            // past the block's end.
            if (written <= 0 || (std::uint64_t) written > remaining)
                return false;

            data += written;
            remaining -= (std::uint64_t) written;
        }

        return true;
    }

    bool ClapStateStream::readAll (const InputStream& stream, juce::MemoryBlock& destination, size_t maxBytes)
    {
        destination.reset();

        if (stream.read == nullptr)
            return false;

        constexpr size_t chunkSize = 64 * 1024;
        juce::HeapBlock<char> chunk (chunkSize);
        // Grows its block geometrically: hosts may hand over a large state a few bytes at a time.
        juce::MemoryOutputStream collected (destination, false);

        for (;;)
        {
            const auto numRead = stream.read (&stream, chunk.get(), chunkSize);

            if (numRead == 0)
            {
                // Trims the spare capacity left by growth, so the destination's size equals the
                // bytes read.
                collected.flush();
                return true;
            }

            // Checked before the chunk is stored; a total of exactly maxBytes still passes.
            if (numRead < 0 || (std::uint64_t) numRead > chunkSize || collected.getDataSize() + (size_t) numRead > maxBytes)
                return false;

            collected.write (chunk.get(), (size_t) numRead);
        }
    }
}
