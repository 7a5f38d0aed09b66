#pragma once

#include <cstddef>
#include <cstdint>

namespace Utility
{
    /** FNV-1a over the bytes of a nul-terminated text: a few cycles a character, no allocation,
        any thread. Stable across runs and builds, so it can name things that are saved. */
    constexpr std::uint32_t fnv1a (const char* text) noexcept
    {
        std::uint32_t hash = 2166136261u;

        for (auto* c = text; *c != '\0'; ++c)
            hash = (hash ^ (std::uint8_t) *c) * 16777619u;

        return hash;
    }

    /** The same hash over the first numBytes bytes of a text that need not end in a nul. */
    constexpr std::uint32_t fnv1a (const char* text, std::size_t numBytes) noexcept
    {
        std::uint32_t hash = 2166136261u;

        for (std::size_t i = 0; i < numBytes; ++i)
            hash = (hash ^ (std::uint8_t) text[i]) * 16777619u;

        return hash;
    }

    /** The 64-bit form of the same hash, for fingerprints of whole documents where 32 bits
        would collide too soon. */
    constexpr std::uint64_t fnv1a64 (const char* text, std::size_t numBytes,
                                     std::uint64_t hash = 14695981039346656037ull) noexcept
    {
        for (std::size_t i = 0; i < numBytes; ++i)
            hash = (hash ^ (std::uint8_t) text[i]) * 1099511628211ull;

        return hash;
    }
}
