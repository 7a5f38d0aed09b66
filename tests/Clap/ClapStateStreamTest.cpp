/*
 * Checks that plug-in state passes whole through CLAP's streams, which may move fewer bytes per
 * call than asked. Memory streams with a chosen piece size stand in for the host's, and known
 * bytes are compared after readAll and writeAll. Streams that fail, exceed the limit, make no
 * progress or lack their function must give false.
 */
#include "Clap/ClapStateStream.h"
#include "Support/ClapTestHost.h"

#include <gtest/gtest.h>

using selkor::clap::ClapStateStream;
using selkor::test::ClapMemoryInputStream;

namespace
{
    std::vector<std::uint8_t> countingBytes (size_t size)
    {
        std::vector<std::uint8_t> bytes (size);

        for (size_t i = 0; i < size; ++i)
            bytes[i] = (std::uint8_t) (i * 7 + i / 251);

        return bytes;
    }
}

TEST (ClapStateStream, ReadsTheWholeStreamWhateverThePieces)
{
    const auto bytes = countingBytes (100000);

    // From one byte at a time to a piece larger than the whole 100000 bytes.
    for (size_t chunk : { (size_t) 1, (size_t) 17, (size_t) 4096, (size_t) 1 << 20 })
    {
        SCOPED_TRACE (chunk);
        ClapMemoryInputStream stream (bytes, chunk);
        juce::MemoryBlock read;
        ASSERT_TRUE (ClapStateStream::readAll (*stream.get(), read));
        EXPECT_EQ (read, juce::MemoryBlock (bytes.data(), bytes.size()));
    }

    // An empty stream is a success with no data, not a failure.
    ClapMemoryInputStream empty ({});
    juce::MemoryBlock read;
    EXPECT_TRUE (ClapStateStream::readAll (*empty.get(), read));
    EXPECT_TRUE (read.isEmpty());
}

TEST (ClapStateStream, RefusesFailingAndRunawayStreams)
{
    ClapMemoryInputStream failing (countingBytes (1000), 100, true);
    juce::MemoryBlock read;
    EXPECT_FALSE (ClapStateStream::readAll (*failing.get(), read));

    ClapMemoryInputStream large (countingBytes (5000), 1000);
    // The limit is one byte below the 5000 the stream holds.
    EXPECT_FALSE (ClapStateStream::readAll (*large.get(), read, 4999));

    selkor::clap::InputStream withoutRead {};
    EXPECT_FALSE (ClapStateStream::readAll (withoutRead, read));
}

TEST (ClapStateStream, WritesEverythingThroughPartialWrites)
{
    const auto bytes = countingBytes (12345);
    // 12345 bytes therefore need at least 13 calls.
    selkor::test::ClapMemoryOutputStream stream;    // takes at most 1000 bytes a call

    ASSERT_TRUE (ClapStateStream::writeAll (juce::MemoryBlock (bytes.data(), bytes.size()), *stream.get()));
    EXPECT_EQ (stream.bytes, bytes);

    selkor::clap::OutputStream refusing {};
    // Zero bytes taken means no progress; retrying it like a partial write would never end.
    refusing.write = [] (const selkor::clap::OutputStream*, const void*, std::uint64_t) -> std::int64_t { return 0; };
    EXPECT_FALSE (ClapStateStream::writeAll (juce::MemoryBlock (bytes.data(), bytes.size()), refusing));

    refusing.write = [] (const selkor::clap::OutputStream*, const void*, std::uint64_t) -> std::int64_t { return -1; };
    EXPECT_FALSE (ClapStateStream::writeAll (juce::MemoryBlock (bytes.data(), bytes.size()), refusing));
}
