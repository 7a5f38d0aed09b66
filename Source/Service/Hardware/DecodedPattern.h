#pragma once

#include "Service/Hardware/DeviceProfile.h"
#include "Service/Patterns/VoiceStep.h"

#include <cstdint>
#include <vector>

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
    };

    /** A pattern read back from a device: a list of tracks. */
    struct DecodedPattern
    {
        std::vector<DecodedTrack> tracks;
    };

    /** The length in hundredths of a step of a length code: round (2 ^ ((code - 14) / 16) x 100),
        halves away from zero, for codes 0..127; 0 for any other code. */
    int lengthPercentFromCode (std::uint32_t code) noexcept;

    /** At most count voice steps from the track's counted steps: a step that is on becomes an
        active step with the device note, the velocity held to 0..127, the length of its code and,
        when takeAccents is set, the accent of flag bit 3; a step that is off stays blank. Slides
        and chord tones are not carried over. Empty for a count of 0 or less or a track without
        steps. */
    std::vector<VoiceStep> trackToStepRecords (const DecodedTrack& track, int count, bool takeAccents);

    /** The chord tones beyond each step's note over the steps that are on among the counted
        steps (at most count). */
    int countExtraChordTones (const DecodedTrack& track, int count) noexcept;

    /** The profile's name of the track when it has a non-empty one, else "T" and the track's
        number counted from 1. */
    juce::String deviceTrackLabel (const DeviceProfile& profile, int track);
}
