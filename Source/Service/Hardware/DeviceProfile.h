#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace Service::Hardware
{
    /** The built-in description of a hardware sequencer, as far as importing its tracks into
        rhythm voices reads it. A plain record of values; any thread. */
    struct DeviceProfile
    {
        juce::String name;                  // display name, as the messages about the device say it
        juce::String id;                    // short lower-case id ("digitakt-ii")
        std::int32_t transport = 0;         // 0 Elektron pattern dump, 1 OXI ONE mk2, 2 freeze, 3 TD-3
        juce::StringArray trackNames;       // names of the device tracks in track order; most have none
        std::int32_t trigEncoding = 0;      // 2: the 14-bit packed trig form, whose flags carry accents
        std::uint64_t muteMaskOffset = 0;   // where the pattern's track mutes lie; 0: the device sends none
    };

    /** Whether a step's accent bit is taken over: the TD-3, and Elektron dumps in the packed trig
        form. */
    inline bool takesAccents (const DeviceProfile& profile) noexcept
    {
        return profile.transport == 3 || (profile.transport == 0 && profile.trigEncoding == 2);
    }

    /** Whether the device's track mutes become the voices' mutes: only a dump that carries them. */
    inline bool importsTrackMutes (const DeviceProfile& profile) noexcept { return profile.muteMaskOffset != 0; }
}
