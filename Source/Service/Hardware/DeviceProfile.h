#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace Service::Hardware
{
    /** The built-in description of one hardware sequencer: how it is reached, its message types and,
        for the Elektron boxes, where every field of an unpacked pattern dump and of the settings dump
        lies. A plain record of values, copied deeply (variants included); any thread.

        Offsets are bytes into the unpacked payload, or into one track where the comment says so;
        an offset of 0 means the field is absent. */
    struct DeviceProfile
    {
        juce::String name;                  // display name, as the messages about the device say it
        juce::String id;                    // short lower-case id ("digitakt-ii")
        std::int32_t transport = 0;         // 0 Elektron pattern dump, 1 OXI ONE mk2, 2 freeze, 3 TD-3
        std::array<std::int32_t, 4> unreadValues { 9, 3788, 20, 128 };   // every profile carries them; nothing reads them
        juce::String validatedFirmware { "2.2.1" };   // the OXI ONE mk2 export compares the reported firmware with it
        std::array<std::int32_t, 2> unreadCounts { 4, 16 };              // every profile carries them; nothing reads them
        juce::String provenFirmware { "2.0.1" };      // the TD-3 export compares the reported firmware with it
        juce::String targetNote;            // where an export lands on the device; nothing reads it
        std::array<juce::String, 3> modelWords;   // model name, family word, edition word (port matching)

        std::uint8_t sysexDeviceId = 0;     // fifth byte of every Elektron frame
        std::uint8_t patternRequestType = 0;    // 0: 0x61
        std::uint8_t patternDumpType = 0;       // 0: 0x51
        std::uint64_t patternSize = 0;      // exact unpacked payload size, version word included
        std::uint64_t firstTrackOffset = 0;
        std::int32_t trackCount = 0;
        std::uint64_t trackStride = 0;      // track t starts at firstTrackOffset + t x trackStride
        std::int32_t stepsPerTrack = 0;
        bool rhythmTracks = false;          // rhythm voices may go to device tracks
        juce::StringArray trackNames;       // names of the device tracks in track order; most have none
        juce::Array<int> skippedTracks;     // tracks the automatic track allocation passes over
        std::int32_t slotCount = 0;         // numbered pattern slots; 0: none

        std::int32_t trigEncoding = 0;      // 0 16-bit words, 1 32-bit words, 2 packed 14-bit fields (flags carry accents)
        std::int32_t trigOnWord = 0;
        std::int32_t trigOnWordOdd = 0;     // 0: trigOnWord
        std::int32_t trigOffWord = 0;
        std::int32_t trigOffWordOdd = 0;    // 0: trigOffWord
        std::uint64_t trackLengthOffset = 0;        // inside a track
        std::uint64_t patternLengthOffset = 0;
        std::uint8_t patternLengthWidth = 0;        // 2: 16-bit big-endian; otherwise one byte
        std::uint64_t trackLengthModeOffset = 0;    // nonzero byte: every track keeps its own length
        std::uint64_t muteMaskOffset = 0;           // 16-bit big-endian, bit t for track t
        std::uint64_t lockAreaBegin = 0, lockAreaEnd = 0;   // lock records that carry notes
        std::int32_t noteStorage = 0;       // 0 24-byte lock records, 1 6-byte lock records, 2 per-step arrays
        std::uint64_t noteArrayOffset = 0, velocityArrayOffset = 0, lengthArrayOffset = 0;   // inside a track
        std::uint8_t noteMask = 0;          // 0: 0xFF
        std::int32_t patternVersion = 0;    // first four bytes of a payload
        std::vector<DeviceProfile> variants;    // layouts of other pattern versions; each without variants

        std::int32_t conditionStorage = 0;  // 0 none, 1 three per-step arrays, 2 one array, 3 four bit arrays
        std::int32_t conditionDialect = 0;  // 0 Digitakt II, 1 Digitone II, 2 Syntakt, 3 Analog Rytm, 4 Analog Four
        std::array<std::uint64_t, 3> conditionArrayOffsets {};   // inside a track

        std::uint8_t settingsRequestType = 0;   // 0: no settings dump
        std::uint8_t settingsDumpType = 0;
        std::uint64_t settingsSize = 0;
        std::int32_t settingsVersion = 0;
        std::uint64_t autoChannelOffset = 0;
        std::uint64_t channelBlockOffset = 0;
        std::int32_t channelCount = 0;
        std::array<std::uint64_t, 4> extraChannelOffsets {};
        std::array<std::uint64_t, 4> conditionBitOffsets {};     // inside a track

        /** This profile when version is its own, else its first variant of that version, else null. */
        const DeviceProfile* layoutForVersion (std::int32_t version) const noexcept;

        /** Whether the device has a settings dump that carries MIDI channels. */
        bool supportsSettings() const noexcept;

        /** The display name of a pattern slot ("A01", "IV-B8"); empty for a slot the device lacks. */
        juce::String slotName (std::int32_t slot) const;
    };

    /** Whether a step's accent bit is taken over: the TD-3, and Elektron dumps in the packed trig
        form. */
    inline bool takesAccents (const DeviceProfile& profile) noexcept
    {
        return profile.transport == 3 || (profile.transport == 0 && profile.trigEncoding == 2);
    }

    /** Whether the device's track mutes become the voices' mutes: only a dump that carries them. */
    inline bool importsTrackMutes (const DeviceProfile& profile) noexcept { return profile.muteMaskOffset != 0; }

    /** The TD-3's name of a pattern: group numeral, "-", half "A" or "B", pattern 1..8 ("I-A1" ..
        "IV-B8"); empty for a group above 3 or a pattern above 15, negatives included. */
    juce::String td3SlotName (std::int32_t group, std::int32_t pattern);

    /** The built-in profiles. Each is built once, on its getter's first call (safe from any thread),
        and never changed afterwards. */
    const DeviceProfile& digitaktIIProfile();
    const DeviceProfile& digitoneIIProfile();
    const DeviceProfile& syntaktProfile();
    const DeviceProfile& analogFourProfile();
    const DeviceProfile& analogRytmProfile();
    const DeviceProfile& oxiOneMk2Profile();
    const DeviceProfile& td3Profile();
    const DeviceProfile& selkorFreezeProfile();

    /** The eight built-in profiles in their fixed order: Digitakt II, Digitone II, Syntakt,
        Analog Four, Analog Rytm, OXI ONE mk2, TD-3, the freeze. A new vector on every call. */
    std::vector<const DeviceProfile*> allProfiles();
}
