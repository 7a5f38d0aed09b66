#pragma once

#include "Service/Hardware/Td3Codec.h"

/** Conversions between a TD-3 pattern and notes in time. The device stores its notes in order and
    tells per step, with its tie and rest masks, whether the step starts a note, continues the one
    before or rests. Pure functions; any thread. */
namespace Service::Td3
{
    /** One time step of a note list (entry k for step k). */
    struct Td3Note
    {
        bool on = false;                    // a note starts here
        std::int32_t note = 0;              // MIDI note
        std::int32_t length = 1;            // steps
        bool accent = false;
        bool slide = false;
    };

    /** One note of a pattern: where it starts, its MIDI note and how many steps it lasts. */
    struct Td3NoteEvent
    {
        std::int32_t step = 0;
        std::int32_t note = 0;
        std::int32_t length = 1;
        bool accent = false;
        bool slide = false;

        bool operator== (const Td3NoteEvent& other) const noexcept;
    };

    /** A note moved into the device's range of 24..60. */
    struct Td3Move
    {
        std::int32_t step = 0, from = 0, to = 0;
    };

    /** The note folded into 24..60 by whole octaves. */
    std::int32_t foldTd3Note (std::int32_t note) noexcept;

    /** A pattern for slot group/pattern from one entry per time step (1..16 entries), its notes
        folded into the device's range; each fold is listed in moves when given. */
    std::optional<Pattern> td3PatternFromNotes (const std::vector<Td3Note>& notes, std::int32_t group,
                                                std::int32_t pattern, std::vector<Td3Move>* moves,
                                                std::string* error);

    /** The two lists laid over each other, as long as the longer: per step the first list's note
        when on, else the second's, else a rest that slides when either entry slides. */
    std::vector<Td3Note> mergeTd3Notes (const std::vector<Td3Note>& first, const std::vector<Td3Note>& second);

    /** The notes the pattern plays, in time order, over its step count (16 when out of range). */
    std::vector<Td3NoteEvent> td3NoteEvents (const Pattern& pattern);
}
