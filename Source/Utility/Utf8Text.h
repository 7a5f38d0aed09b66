#pragma once

#include <cstddef>

namespace Utility
{
    /** True when the bytes are whole UTF-8 in its shortest form: no sequence cut short, no
        overlong form, no surrogate, nothing above U+10FFFF. Runs of ASCII go eight bytes at a
        time, so a long saved state is checked at about the speed of reading it. Any thread; no
        allocation. */
    bool isWholeUtf8 (const char* text, std::size_t numBytes) noexcept;
}
