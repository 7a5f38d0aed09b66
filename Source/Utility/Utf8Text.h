#pragma once

#include <cstddef>
#include <string>

namespace Utility
{
    /** True when the bytes are whole UTF-8 in its shortest form: no sequence cut short, no
        overlong form, no surrogate, nothing above U+10FFFF. Runs of ASCII go eight bytes at a
        time, so a long saved state is checked at about the speed of reading it. Any thread; no
        allocation. */
    bool isWholeUtf8 (const char* text, std::size_t numBytes) noexcept;

    /** The bytes with every byte that begins no whole character (by the rules above) replaced
        by U+FFFD, so that the result is whole UTF-8: the framework's readers step over a broken
        sequence by its lead byte alone, past whatever bytes follow, the end of a text among them.
        Whole text comes back unchanged; zero bytes are kept. Any thread but the audio thread. */
    std::string withBrokenUtf8Replaced (const char* text, std::size_t numBytes);
}
