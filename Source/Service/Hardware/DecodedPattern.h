#pragma once

#include "Service/Hardware/DeviceProfile.h"
#include "Service/Patterns/VoiceStep.h"

#include <cstdint>
#include <vector>

namespace Service::Td3
{
    struct Pattern;
    struct Td3NoteEvent;
}

namespace Service::Hardware
{
    /** One step read back from a device. A plain record of values; any thread. */
    struct DecodedStep
    {
        bool on = false;
        std::uint32_t flags = 0;            // trig flags; bit 3 (value 8) marks an accent
        std::int32_t note = -1;             // -1: no note lock
        std::int32_t velocity = -1;         // -1: the device gives none
        std::uint32_t lengthCode = 0xffffffffu;   // 0..127, 16 codes a doubling, 14 = one step; else none
        std::vector<std::int32_t> chordTones;     // notes sounding with the step besides note
        bool slide = false;                 // the step slides into the next one
    };

    /** One device track read back: its number from 0, its own length (0 or below, or above the
        steps held: all steps count), its mute and its steps. */
    struct DecodedTrack
    {
        std::int32_t index = 0;
        std::int32_t length = 0;
        bool muted = false;
        std::vector<DecodedStep> steps;

        /** The steps that count, at most limit; 1 for a track that holds no steps. */
        int playableSteps (int limit) const noexcept;

        /** The chord tones beyond each step's note over the counted steps (at most limit) that
            are on; 0 for a limit of 0 or less or a track without steps. */
        int countChordTones (int limit) const noexcept;

        /** The counted steps (at most limit) that are on; 0 for a limit of 0 or less or a track
            without steps. */
        int countActiveSteps (int limit) const noexcept;
    };

    /** A pattern read back from a device: its format version and length as an Elektron dump
        gives them (0 for a TD-3 pattern), whether every track keeps its own length, and its
        tracks. */
    struct DecodedPattern
    {
        std::uint32_t version = 0;
        std::uint32_t length = 0;
        bool perTrackLength = false;
        std::vector<DecodedTrack> tracks;
    };

    /** The length code of a number of steps: round (log2 (steps) x 16 + 14), halves away from
        zero, held to 0..127; -1 (no length of its own) for 1 step or less. */
    int lengthCodeFromSteps (int steps) noexcept;

    /** The length code of a note length in ticks of 24 a step, by the same scale (14 for one
        step, shorter lengths below it): -1 for a length of 0 or less. */
    int lengthCodeFromTicks (double ticks) noexcept;

    /** The length in hundredths of a step of a length code: round (2 ^ ((code - 14) / 16) x 100),
        halves away from zero, for codes 0..127; 0 for any other code. */
    int lengthPercentFromCode (std::uint32_t code) noexcept;

    /** At most count voice steps from the track's counted steps: a step that is on becomes an
        active step with the device note, the velocity held to 0..127, the length of its code and,
        when takeAccents is set, the accent of flag bit 3; a step that is off stays blank. Slides
        and chord tones are not carried over. Empty for a count of 0 or less or a track without
        steps. */
    std::vector<VoiceStep> voiceStepsFromTrack (const DecodedTrack& track, int count, bool takeAccents);

    /** The profile's name of the track when it has a non-empty one, else "T" and the track's
        number counted from 1. */
    juce::String deviceTrackName (const DeviceProfile& profile, int track);

    /** A TD-3 pattern as one device track of 16 steps whose length is the pattern's step count
        held to 1..16. */
    DecodedPattern decodedPatternFromTd3 (const Service::Td3::Pattern& pattern);

    /** One track of 16 steps and the given length (held to 1..16) holding the notes that start
        inside it: each note's first step is on with the note held to 0..127, the note's length
        code and flag 8 for an accent; the last step it covers inside the track carries its slide. */
    DecodedTrack decodedTrackFromTd3Notes (const std::vector<Service::Td3::Td3NoteEvent>& notes, int trackLength);
}
