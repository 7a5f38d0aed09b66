#pragma once

#include <juce_core/juce_core.h>

namespace selkor
{
    /** An id of the calling thread, unique among the threads alive, for tables keyed by thread
        that the audio thread reads many times a block. With GCC on x86-64 and AArch64 it is the
        thread pointer, one register read; elsewhere the framework's thread id. Compare it only
        with values from this function. Any thread; never allocates, never blocks. */
    inline juce::Thread::ThreadID callingThread() noexcept
    {
       #if defined (__GNUC__) && ! defined (__clang__) && (defined (__x86_64__) || defined (__aarch64__))
        return __builtin_thread_pointer();
       #else
        return juce::Thread::getCurrentThreadId();
       #endif
    }
}
