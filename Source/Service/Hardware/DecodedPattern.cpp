#include "Service/Hardware/DecodedPattern.h"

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

    int lengthPercentFromCode (std::uint32_t code) noexcept
    {
        if (code > 127)
            return 0;

        return (int) std::round (std::pow (2.0, ((double) code - 14.0) / 16.0) * 100.0);
    }

    std::vector<VoiceStep> trackToStepRecords (const DecodedTrack& track, int count, bool takeAccents)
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

    int countExtraChordTones (const DecodedTrack& track, int count) noexcept
    {
        if (count <= 0 || track.steps.empty())
            return 0;

        const auto counted = track.playableSteps (count);
        int tones = 0;

        for (int i = 0; i < counted; ++i)
            if (const auto& step = track.steps[(size_t) i]; step.on)
                tones += (int) std::min<std::size_t> (step.chordTones.size(), 1u << 20);

        return tones;
    }

    juce::String deviceTrackLabel (const DeviceProfile& profile, int track)
    {
        if (track >= 0 && track < profile.trackNames.size() && profile.trackNames[track].isNotEmpty())
            return profile.trackNames[track];

        return "T" + juce::String ((juce::int64) track + 1);
    }
}
