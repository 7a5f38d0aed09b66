#include "Service/Hardware/DecodedPattern.h"

#include "Service/Hardware/Td3NoteList.h"

#include <algorithm>
#include <cmath>

namespace Service::Hardware
{
    int DecodedTrack::playableSteps (int limit) const noexcept
    {
        const auto held = (int) std::min<std::size_t> (steps.size(), 1u << 20);
        const auto counted = length <= 0 || length > held ? held : (int) length;

        if (counted == 0)
            return 1;

        return std::min (limit, counted);
    }

    int DecodedTrack::countChordTones (int limit) const noexcept
    {
        if (limit <= 0 || steps.empty())
            return 0;

        const auto counted = playableSteps (limit);
        int tones = 0;

        for (int i = 0; i < counted; ++i)
            if (const auto& step = steps[(size_t) i]; step.on)
                tones += (int) std::min<std::size_t> (step.chordTones.size(), 1u << 20);

        return tones;
    }

    int DecodedTrack::countActiveSteps (int limit) const noexcept
    {
        if (limit <= 0 || steps.empty())
            return 0;

        const auto counted = playableSteps (limit);
        return (int) std::count_if (steps.begin(), steps.begin() + counted, [] (const DecodedStep& s) { return s.on; });
    }

    int lengthPercentFromCode (std::uint32_t code) noexcept
    {
        if (code > 127)
            return 0;

        return (int) std::round (std::pow (2.0, ((double) code - 14.0) / 16.0) * 100.0);
    }

    int lengthCodeFromSteps (int steps) noexcept
    {
        return steps <= 1 ? -1 : lengthCodeFromTicks ((double) steps * 24.0);
    }

    int lengthCodeFromTicks (double ticks) noexcept
    {
        if (! (ticks > 0.0))
            return -1;

        const auto code = std::lround (std::log2 (ticks / 24.0) * 16.0 + 14.0);
        return (int) std::clamp<long> (code, 0, 127);
    }

    std::vector<VoiceStep> voiceStepsFromTrack (const DecodedTrack& track, int count, bool takeAccents)
    {
        std::vector<VoiceStep> records;

        if (count <= 0 || track.steps.empty())
            return records;

        const auto counted = track.playableSteps (count);
        records.resize ((size_t) counted);

        for (int i = 0; i < counted; ++i)
        {
            const auto& step = track.steps[(size_t) i];
            auto& record = records[(size_t) i];

            if (! step.on)
                continue;

            record.active = true;
            record.note = step.note;
            record.velocity = juce::jlimit (0, 127, (int) step.velocity);
            record.length = lengthPercentFromCode (step.lengthCode);
            record.accent = takeAccents && (step.flags & 8u) != 0;
        }

        return records;
    }

    juce::String deviceTrackName (const DeviceProfile& profile, int track)
    {
        if (track >= 0 && track < profile.trackNames.size() && profile.trackNames[track].isNotEmpty())
            return profile.trackNames[track];

        return "T" + juce::String ((juce::int64) track + 1);
    }

    DecodedTrack decodedTrackFromTd3Notes (const std::vector<Service::Td3::Td3NoteEvent>& notes, int trackLength)
    {
        DecodedTrack track;
        track.length = juce::jlimit (1, 16, trackLength);
        track.steps.resize (16);

        for (const auto& note : notes)
        {
            if (note.step < 0 || note.step >= track.length)
                continue;

            auto& first = track.steps[(size_t) note.step];
            first.on = true;
            first.note = juce::jlimit (0, 127, (int) note.note);
            first.lengthCode = (std::uint32_t) lengthCodeFromSteps (note.length);
            first.flags = note.accent ? 8u : 0u;

            const auto lastCovered = std::min<std::int64_t> ((std::int64_t) note.step + note.length - 1, track.length - 1);
            track.steps[(size_t) std::max<std::int64_t> (lastCovered, note.step)].slide = note.slide;
        }

        return track;
    }

    DecodedPattern decodedPatternFromTd3 (const Service::Td3::Pattern& pattern)
    {
        DecodedPattern decoded;
        decoded.tracks.push_back (decodedTrackFromTd3Notes (Service::Td3::td3NoteEvents (pattern), pattern.stepCount));
        return decoded;
    }
}
