#pragma once

#include "Service/Hardware/DecodedPattern.h"
#include "Service/Hardware/DeviceProfile.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

/** The unpacked Elektron pattern and settings dumps: a pattern payload decoded into a
    DecodedPattern, a settings payload checked and decoded into its MIDI channels, and one track's
    channel rewritten in a settings payload before it goes back.

    Every layout comes from the device profile, chosen by the payload's version word. Payloads come
    from a device: the size is checked before any field is read and no read leaves the payload.
    Failures are Results whose texts begin with the device's name where they name one; on failure
    the outputs are left as they were. Pure functions; any thread. */
namespace Service::Hardware
{
    /** The MIDI channels a settings dump holds: 1..16, 0 for off (the second and third extra
        channels: -1 for off, 0 for a byte they cannot hold). */
    struct DeviceSettings
    {
        std::uint32_t version = 0;
        std::int32_t autoChannel = 0;
        std::vector<std::int32_t> trackChannels;    // one per track of the channel block
        std::array<std::int32_t, 4> extraChannels { 0, -1, -1, 0 };
        bool valid = false;
    };

    /** The pattern in an unpacked pattern payload; out is replaced only on success. */
    juce::Result decodeElektronPattern (const DeviceProfile& profile, const std::uint8_t* payload, std::size_t size,
                                        DecodedPattern& out);

    /** Whether the profile has a settings dump and the payload has its size and version. */
    juce::Result checkSettingsPayload (const DeviceProfile& profile, const std::uint8_t* payload, std::size_t size);

    /** The channels of a settings payload; out is replaced only on success. */
    juce::Result decodeDeviceSettings (const DeviceProfile& profile, const std::uint8_t* payload, std::size_t size,
                                       DeviceSettings& out);

    /** Stores channel (1..16) for track (from 0) in the payload's channel block; no byte changes
        on failure. */
    juce::Result setTrackChannel (const DeviceProfile& profile, std::uint8_t* payload, std::size_t size,
                                  int track, int channel);

    /** A stored channel byte: 0..15 give 1..16; 0xFF gives -1 when offIsMinusOne, else 0; any
        other byte 0. */
    int decodeChannelByte (std::uint8_t byte, bool offIsMinusOne) noexcept;
}
