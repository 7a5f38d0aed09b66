/*
 * Formats diagnostic lines and answers questions about how the program runs: its wrapper, build
 * line, command line and known port names. A log line is formatted into a fixed buffer, trimmed to
 * whole UTF-8, and passed to the installed sink or, without one, to the debug output of debug
 * builds. One process-wide lock covers both replacing the sink and calling it.
 */
#include "SelkorEngine.h"
#include "SelkorProcessor.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace
{
    /** True when the bytes are whole UTF-8: no sequence cut short, no overlong form, no surrogate,
        nothing above U+10FFFF. */
    bool isWholeUtf8 (const unsigned char* text, size_t length) noexcept
    {
        size_t i = 0;

        while (i < length)
        {
            const auto lead = text[i];

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            int continuationBytes = 0;
            std::uint32_t codePoint = 0;

            // C0 and C1 pass here but can only encode values below 0x80, so the overlong check
            // rejects them.
            if (lead >= 0xC0 && lead <= 0xDF)      { continuationBytes = 1; codePoint = lead & 0x1Fu; }
            else if (lead >= 0xE0 && lead <= 0xEF) { continuationBytes = 2; codePoint = lead & 0x0Fu; }
            else if (lead >= 0xF0 && lead <= 0xF4) { continuationBytes = 3; codePoint = lead & 0x07u; }
            else                                   return false;

            // The last continuation byte must lie inside the text: a three-byte lead at index 1 of
            // 3 bytes would need index 3.
            if (i + (size_t) continuationBytes >= length)
                return false;

            for (int k = 1; k <= continuationBytes; ++k)
            {
                const auto next = text[i + (size_t) k];

                if (next < 0x80 || next > 0xBF)
                    return false;

                codePoint = (codePoint << 6) | (next & 0x3Fu);
            }

            static constexpr std::uint32_t smallestOfLength[] { 0, 0x80, 0x800, 0x10000 };

            // For E2 82 AC the code point is 0x20AC, above the 0x800 that three bytes require. The
            // table is indexed by continuation bytes; slot 0 is not reached, as ASCII was handled
            // earlier.
            if (codePoint < smallestOfLength[continuationBytes]
                || (codePoint >= 0xD800 && codePoint <= 0xDFFF)
                || codePoint > 0x10FFFF)
                return false;

            i += (size_t) continuationBytes + 1;
        }

        return true;
    }

    /** The one sink of the process; the lock also keeps lines from several threads whole. */
    struct LogSinkHolder
    {
        juce::CriticalSection lock;
        SelkorEngine::LogSink sink;
    };

    LogSinkHolder& logSinkHolder()
    {
        // Built on first use, with thread-safe initialisation guaranteed by C++11.
        static LogSinkHolder holder;
        return holder;
    }
}

void SelkorEngine::setLogSink (LogSink sink)
{
    auto& holder = logSinkHolder();
    const juce::ScopedLock scope (holder.lock);
    holder.sink = std::move (sink);
}

void SelkorEngine::logMessage (const char* format, ...)
{
    char line[1024];

    va_list arguments;
    va_start (arguments, format);
    const auto written = std::vsnprintf (line, sizeof (line), format, arguments);
    va_end (arguments);

    if (written < 0)
        return;

    // vsnprintf returns the length the full text would have had, so 1500 becomes 1023 here,
    // leaving room for the terminator.
    auto length = std::min ((size_t) written, sizeof (line) - 1);

    // Formatting may have cut a multi-byte character at the end of the buffer.
    while (length > 0 && ! isWholeUtf8 (reinterpret_cast<const unsigned char*> (line), length))
        --length;

    line[length] = 0;

    auto& holder = logSinkHolder();
    const juce::ScopedLock scope (holder.lock);

    if (holder.sink != nullptr)
    {
        // Runs with the lock held, so a slow sink delays other threads that log.
        holder.sink (juce::String::fromUTF8 (line, (int) length));
        return;
    }

   #if JUCE_DEBUG
    juce::Logger::outputDebugString (juce::String::fromUTF8 (line, (int) length));
   #endif
}

juce::StringArray SelkorEngine::getCommandLineArguments() const
{
    // In a plug-in the command line belongs to the host, so none is reported.
    if (! juce::JUCEApplicationBase::isStandaloneApp())
        return {};

    return juce::JUCEApplicationBase::getCommandLineParameterArray();
}

juce::String SelkorEngine::wrapperName() const
{
    switch (processor.wrapperType)
    {
        case juce::AudioProcessor::wrapperType_Undefined:   return "CLAP";
        case juce::AudioProcessor::wrapperType_Standalone:  return "APP";
        default:                                            break;
    }

    return juce::AudioProcessor::getWrapperTypeDescription (processor.wrapperType);
}

juce::String SelkorEngine::getBuildLine() const
{
    return wrapperName() + " v" + selkor::versionString + " (Linux x64)";
}

bool SelkorEngine::isListedPortName (const juce::String& portName) const
{
    // An empty name counts as listed.
    return portName.isEmpty() || listedPortNames.contains (portName);
}
