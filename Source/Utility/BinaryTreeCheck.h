#pragma once

#include <cstddef>

namespace Utility
{
    /** Whether the bytes hold one value tree in the framework's binary form that its reader can
        take without harm: every count bounded by the bytes left, every name and value inside
        the buffer, nodes and nested arrays at most maxDepth deep. The framework's reader
        recurses and reserves by the counts it reads, so bytes from another process are walked
        with this first. Any thread; it allocates nothing. */
    bool isWellFormedBinaryTree (const void* data, size_t size, int maxDepth = 256) noexcept;
}
