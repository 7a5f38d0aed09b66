#include "Utility/BinaryTreeCheck.h"

#include <cstdint>

// The layout the framework writes: a node is its type as a zero-terminated text, a compressed
// count of properties (each a zero-terminated name and a value), then a compressed count of
// children (each a node). A value is a compressed byte count, then a marker byte and its data;
// an array's data is a compressed count of values. A compressed integer is one byte giving the
// number of little-endian bytes that follow (at most 4; bit 7 marks a negative value).

namespace
{
    enum BinaryTreeMarker { binaryTreeInt = 1, binaryTreeTrue = 2, binaryTreeFalse = 3, binaryTreeDouble = 4,
                            binaryTreeString = 5, binaryTreeInt64 = 6, binaryTreeArray = 7, binaryTreeBinary = 8,
                            binaryTreeUndefined = 9 };

    struct BinaryTreeWalk
    {
        const std::uint8_t* at;
        const std::uint8_t* end;
        int maxDepth;

        size_t left() const noexcept { return (size_t) (end - at); }

        bool count (std::int64_t& value) noexcept
        {
            if (at >= end)
                return false;

            const auto sizeByte = *at++;
            const auto bytes = sizeByte & 0x7F;

            if (bytes > 4 || left() < (size_t) bytes)
                return false;

            std::uint32_t magnitude = 0;

            for (int i = 0; i < bytes; ++i)
                magnitude |= (std::uint32_t) *at++ << (8 * i);

            value = (sizeByte & 0x80) != 0 ? -(std::int64_t) magnitude : (std::int64_t) magnitude;
            return true;
        }

        /** A zero-terminated text inside the buffer; empty ones only where allowed. */
        bool text (bool mayBeEmpty) noexcept
        {
            const auto* start = at;

            while (at < end && *at != 0)
                ++at;

            if (at >= end)
                return false;

            const auto empty = at == start;
            ++at;
            return mayBeEmpty || ! empty;
        }

        bool value (int depth) noexcept
        {
            std::int64_t bytes = 0;

            if (! count (bytes) || bytes < 0 || (std::uint64_t) bytes > left())
                return false;

            if (bytes == 0)
                return true;   // void

            const auto* valueEnd = at + bytes;
            const auto marker = *at++;
            const auto data = (size_t) bytes - 1;
            auto fixed = [&] (size_t width) { at = valueEnd; return data == width; };

            switch (marker)
            {
                case binaryTreeInt:                          return fixed (4);
                case binaryTreeTrue: case binaryTreeFalse:
                case binaryTreeUndefined:                    return fixed (0);
                case binaryTreeDouble: case binaryTreeInt64: return fixed (8);
                case binaryTreeString: case binaryTreeBinary: at = valueEnd; return true;

                case binaryTreeArray:
                {
                    if (depth >= maxDepth)
                        return false;

                    BinaryTreeWalk inner { at, valueEnd, maxDepth };
                    std::int64_t items = 0;

                    if (! inner.count (items) || items < 0 || (std::uint64_t) items > inner.left())
                        return false;

                    for (std::int64_t i = 0; i < items; ++i)
                        if (! inner.value (depth + 1))
                            return false;

                    at = valueEnd;
                    return true;
                }

                default:
                    at = valueEnd;   // the reader skips what it does not know
                    return true;
            }
        }

        bool node (int depth) noexcept
        {
            if (depth >= maxDepth || ! text (false))
                return false;

            std::int64_t properties = 0;

            // A property takes at least three bytes and a child two: a count above the bytes
            // left is a lie the reader would reserve memory for.
            if (! count (properties) || properties < 0 || (std::uint64_t) properties > left())
                return false;

            for (std::int64_t i = 0; i < properties; ++i)
                if (! text (false) || ! value (depth))
                    return false;

            std::int64_t children = 0;

            if (! count (children) || children < 0 || (std::uint64_t) children > left())
                return false;

            for (std::int64_t i = 0; i < children; ++i)
                if (! node (depth + 1))
                    return false;

            return true;
        }
    };
}

bool Utility::isWellFormedBinaryTree (const void* data, size_t size, int maxDepth) noexcept
{
    if (data == nullptr || size == 0 || maxDepth <= 0)
        return false;

    const auto* bytes = static_cast<const std::uint8_t*> (data);
    BinaryTreeWalk walk { bytes, bytes + size, maxDepth };
    return walk.node (0);
}
