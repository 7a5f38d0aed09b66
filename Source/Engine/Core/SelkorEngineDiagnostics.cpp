/*
 * Sends formatted log lines to one process-wide sink and answers small questions about the running
 * instance: its wrapper, build line, command line and control ports. A line is formatted into a
 * stack buffer, trimmed to whole UTF-8 and only then handed over under the sink's lock. With no
 * sink set, debug builds write it to the debugger output and other builds drop it.
 */
#include "SelkorEngine.h"
#include "SelkorProcessor.h"
#include "Utility/Utf8Text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace
{
    /** The one sink of the process; the lock also keeps lines from several threads whole. */
    struct LogSinkHolder
    {
        juce::CriticalSection lock;
        SelkorEngine::LogSink sink;
    };

    LogSinkHolder& logSinkHolder()
    {
        // Built on first use, so a line logged during static initialisation finds it ready.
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

    // vsnprintf returns the length the full text would have had: 1500 becomes 1023 here, the most
    // the buffer holds beside its terminator.
    auto length = std::min ((size_t) written, sizeof (line) - 1);

    // Formatting may have cut a multi-byte character at the end of the buffer.
    while (length > 0 && ! Utility::isWholeUtf8 (line, length))
        --length;

    line[length] = 0;

    auto& holder = logSinkHolder();
    const juce::ScopedLock scope (holder.lock);

    if (holder.sink != nullptr)
    {
        // The sink runs with the lock held, so a slow one holds up other threads that log.
        holder.sink (juce::String::fromUTF8 (line, (int) length));
        return;
    }

   #if JUCE_DEBUG
    juce::Logger::outputDebugString (juce::String::fromUTF8 (line, (int) length));
   #endif
}

juce::StringArray SelkorEngine::getCommandLineArguments() const
{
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
    // An empty name passes without being in the list.
    return portName.isEmpty() || configuration.listedPortNames.contains (portName);
}

juce::String SelkorEngine::getControlInputName() const
{
    return cachedValues().midiControlInputPort.get();
}

juce::String SelkorEngine::getControlOutputName() const
{
    return cachedValues().midiControlOutputPort.get();
}
