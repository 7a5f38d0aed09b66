#include "Standalone/AlsaMessageRoute.h"

#include "Utility/MultiWriterFifo.h"
#include "Utility/Utf8Text.h"

#include <alsa/asoundlib.h>

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
    struct AlsaMessageRecord
    {
        char text[320];
    };

    /** Process-wide, never freed: the library may still be inside the handler on another thread
        while a route goes away. */
    struct AlsaMessageState
    {
        /** Hashes of the kinds shown; 0 marks a free slot. */
        std::array<std::atomic<std::uint64_t>, 64> shownKinds {};
        selkor::MultiWriterFifo<AlsaMessageRecord, 16> queue;
        std::atomic<std::int64_t> unshown { 0 };
    };

    AlsaMessageState& alsaMessageState()
    {
        static AlsaMessageState state;
        return state;
    }

    std::uint64_t alsaMessageKind (const char* file, int line, const char* function) noexcept
    {
        // FNV-1a over the file, the line and the function: the place in the library that spoke.
        std::uint64_t hash = 14695981039346656037ull;
        const auto add = [&hash] (unsigned char byte) { hash = (hash ^ byte) * 1099511628211ull; };

        for (const auto* text : { file, function })
        {
            for (auto* c = text != nullptr ? text : ""; *c != 0; ++c)
                add ((unsigned char) *c);

            add (0);
        }

        for (int shift = 0; shift < 32; shift += 8)
            add ((unsigned char) ((unsigned int) line >> shift));

        return hash != 0 ? hash : 1;
    }

    /** True for the first message of its kind; a full table shows nothing more. */
    bool alsaMessageKindIsNew (std::uint64_t kind) noexcept
    {
        for (auto& slot : alsaMessageState().shownKinds)
        {
            auto held = slot.load();

            if (held == 0 && slot.compare_exchange_strong (held, kind))
                return true;

            if (held == kind)
                return false;
        }

        return false;
    }

    const char* alsaErrorText (int error) noexcept
    {
        if (error < 0)
            error = -error;

        if (error >= SND_ERROR_BEGIN)
            return snd_strerror (error);

        // The library's own handler says strerror; this one is thread-safe and allocates nothing.
        const auto* text = strerrordesc_np (error);
        return text != nullptr ? text : "unknown error";
    }

    void alsaMessageHandler (const char* file, int line, const char* function, int error, const char* format, ...)
        __attribute__ ((format (printf, 5, 6)));

    void alsaMessageHandler (const char* file, int line, const char* function, int error, const char* format, ...)
    {
        char text[256];
        va_list arguments;
        va_start (arguments, format);
        const auto written = std::vsnprintf (text, sizeof (text), format != nullptr ? format : "", arguments);
        va_end (arguments);

        if (written < 0)
            text[0] = 0;

        AlsaMessageRoute::take (file, line, function, error, text);
    }

    juce::String alsaMessageText (const char* text)
    {
        const auto length = std::strlen (text);

        if (Utility::isWholeUtf8 (text, length))
            return juce::String::fromUTF8 (text, (int) length);

        // A path cut inside a character, or not UTF-8 at all: its other bytes are kept as "?".
        juce::String plain;

        for (auto* c = text; *c != 0; ++c)
            plain << ((unsigned char) *c < 0x80 ? juce::String::charToString ((juce::juce_wchar) *c) : juce::String ("?"));

        return plain;
    }
}

AlsaMessageRoute::AlsaMessageRoute()
{
    auto& state = alsaMessageState();

    for (auto& slot : state.shownKinds)
        slot.store (0);

    state.unshown.store (0);
    snd_lib_error_set_handler (&alsaMessageHandler);
    startTimer (writeIntervalMs);
}

AlsaMessageRoute::~AlsaMessageRoute()
{
    stopTimer();
    snd_lib_error_set_handler (nullptr);
    writeQueuedLines();
}

void AlsaMessageRoute::writeQueuedLines()
{
    auto& queue = alsaMessageState().queue;

    while (const auto* record = queue.peek())
    {
        juce::Logger::writeToLog ("[alsa] " + alsaMessageText (record->text) + " (repeats of this message are not shown)");
        queue.pop();
    }
}

void AlsaMessageRoute::take (const char* file, int line, const char* function, int error, const char* text) noexcept
{
    auto& state = alsaMessageState();

    if (! alsaMessageKindIsNew (alsaMessageKind (file, line, function)))
    {
        state.unshown.fetch_add (1);
        return;
    }

    // The library's own form: "seq_hw.c:466:(snd_seq_hw_open) open /dev/snd/seq failed: ...".
    const auto* slash = file != nullptr ? std::strrchr (file, '/') : nullptr;
    AlsaMessageRecord record;
    std::snprintf (record.text, sizeof (record.text), "%s:%d:(%s) %s%s%s",
                   slash != nullptr ? slash + 1 : (file != nullptr ? file : "?"), line,
                   function != nullptr ? function : "?", text != nullptr ? text : "",
                   error != 0 ? ": " : "", error != 0 ? alsaErrorText (error) : "");

    if (! state.queue.push (record))
        state.unshown.fetch_add (1);
}

std::int64_t AlsaMessageRoute::unshownMessageCount() noexcept
{
    return alsaMessageState().unshown.load();
}
