/*
 * Fills in the built-in device descriptions as plain data and answers small questions about them:
 * which layout fits a dump's version, whether settings can be read, what a slot is called. The
 * five dump-based boxes start from a shared base record and pass through setters that each fill
 * one group of fields; the other three set their few fields directly. A field left out keeps its
 * default, and an offset of 0 means absent, so a missing line switches a feature off without an
 * error. Each getter hands out one static record, so pointers to profiles stay valid while the
 * program runs.
 */
#include "Service/Hardware/DeviceProfile.h"

#include "Engine/Core/Labels.h"

namespace Service::Hardware
{
    namespace
    {
        // What the five Elektron boxes share before their own layout is filled in.
        DeviceProfile deviceProfileElektronBase (const char* name, const char* id, const char* model,
                                                 const char* family, const char* edition, std::uint8_t sysexId)
        {
            // Both pattern message types stay 0 here, which stands for 0x61 and 0x51; a box with
            // other types has to set them itself.
            DeviceProfile p;
            p.name = name;
            p.id = id;
            p.transport = 0;
            p.modelWords = { model, family, edition };
            p.sysexDeviceId = sysexId;
            // Track 0 follows directly on the four-byte version word that opens the payload.
            p.firstTrackOffset = 4;
            p.slotCount = 128;
            p.patternLengthWidth = 1;
            return p;
        }

        // These values place every track: with the shared first offset of 4 and a stride of 1184,
        // track 2 starts at 4 + 2 x 1184 = 2372. patternSize must be exact, since the decoder
        // refuses a payload of any other size.
        void deviceProfileSetTracks (DeviceProfile& p, std::uint64_t patternSize, std::int32_t trackCount,
                                     std::uint64_t trackStride, std::int32_t stepsPerTrack, bool rhythmTracks)
        {
            p.patternSize = patternSize;
            p.trackCount = trackCount;
            p.trackStride = trackStride;
            p.stepsPerTrack = stepsPerTrack;
            p.rhythmTracks = rhythmTracks;
        }

        // The on words are odd numbers and the off words even, because the decoder takes bit 0 of
        // a trig as its on flag. An Odd word of 0 stands for the plain word beside it.
        void deviceProfileSetTrigWords (DeviceProfile& p, std::int32_t on, std::int32_t onOdd, std::int32_t off, std::int32_t offOdd)
        {
            p.trigOnWord = on;
            p.trigOnWordOdd = onOdd;
            p.trigOffWord = off;
            p.trigOffWordOdd = offOdd;
        }

        // trackLength counts from the start of a track, the other two offsets from the start of
        // the payload. With 0 for patternLength the decoder reports a pattern length of 0.
        void deviceProfileSetLengths (DeviceProfile& p, std::uint64_t trackLength, std::uint64_t patternLength,
                                      std::uint8_t patternLengthWidth, std::uint64_t trackLengthMode)
        {
            p.trackLengthOffset = trackLength;
            p.patternLengthOffset = patternLength;
            p.patternLengthWidth = patternLengthWidth;
            p.trackLengthModeOffset = trackLengthMode;
        }

        // Notes, velocities and length codes in per-step arrays inside each track.
        void deviceProfileSetNoteArrays (DeviceProfile& p, std::uint64_t notes, std::uint64_t velocities, std::uint64_t lengths)
        {
            // The decoder reads these arrays only for storage 2, and then leaves the lock area
            // alone.
            p.noteStorage = 2;
            p.noteArrayOffset = notes;
            p.velocityArrayOffset = velocities;
            p.lengthArrayOffset = lengths;
        }

        // These offsets count into the settings payload, not the pattern dump. The channel block
        // is channelCount bytes in a row, so a block at 28 with 16 channels ends at 43 and the
        // extras can follow at 44. An extra channel's place in the array matters: the decoder
        // reads 0xFF as -1 in entries 1 and 2, and as 0 elsewhere.
        void deviceProfileSetSettings (DeviceProfile& p, std::uint8_t requestType, std::uint8_t dumpType, std::uint64_t size,
                                       std::int32_t version, std::uint64_t autoChannel, std::uint64_t channelBlock,
                                       std::int32_t channelCount, std::array<std::uint64_t, 4> extraChannels)
        {
            p.settingsRequestType = requestType;
            p.settingsDumpType = dumpType;
            p.settingsSize = size;
            p.settingsVersion = version;
            p.autoChannelOffset = autoChannel;
            p.channelBlockOffset = channelBlock;
            p.channelCount = channelCount;
            p.extraChannelOffsets = extraChannels;
        }
    }

    // The pointer leads to this profile or into its variants vector, so it is good only while the
    // profile lives unchanged. A variant is a whole layout: size and offsets must come from the
    // returned record, not from a mix of both.
    const DeviceProfile* DeviceProfile::layoutForVersion (std::int32_t version) const noexcept
    {
        if (version == patternVersion)
            return this;

        for (const auto& variant : variants)
            if (variant.patternVersion == version)
                return &variant;

        return nullptr;
    }

    bool DeviceProfile::supportsSettings() const noexcept
    {
        // decodeDeviceSettings relies on the channel test: it uses channelCount - 1 to find the
        // last channel byte, which needs at least one channel.
        return settingsRequestType != 0 && settingsSize > 0 && channelCount > 0;
    }

    juce::String DeviceProfile::slotName (std::int32_t slot) const
    {
        // A slotCount of 0 makes this true for every slot, so a device without numbered slots gets
        // an empty name.
        if (slot < 0 || slot >= slotCount)
            return {};

        // Slots run through groups of 16: slot 24 is group 1, pattern 8, hence "II-B1".
        if (transport == 3)
            return td3SlotName (slot / 16, slot % 16);

        return selkor::patternSlotName (slot);
    }

    juce::String td3SlotName (std::int32_t group, std::int32_t pattern)
    {
        static const char* const numerals[] = { "I", "II", "III", "IV" };

        // The casts turn a negative number into a very large one, so one comparison rejects both
        // ends and keeps the index into numerals within 0..3.
        if ((std::uint32_t) group > 3u || (std::uint32_t) pattern > 15u)
            return {};

        return juce::String (numerals[group]) + "-" + (pattern < 8 ? "A" : "B") + juce::String (pattern % 8 + 1);
    }

    const DeviceProfile& digitaktIIProfile()
    {
        static const DeviceProfile profile = []
        {
            auto p = deviceProfileElektronBase ("Elektron Digitakt II", "digitakt-ii", "Digitakt II", "Digitakt", "II", 0x14);
            deviceProfileSetTracks (p, 89088, 16, 1184, 128, true);
            deviceProfileSetTrigWords (p, 897, 0, 16, 0);
            deviceProfileSetLengths (p, 1165, 0, 1, 88701);
            // The lock area starts right behind the last track, 4 + 16 x 1184 = 18948, and has
            // room for (68100 - 18948) / 24 = 2048 records. A change of stride or track count has
            // to move it too.
            p.lockAreaBegin = 18948;
            p.lockAreaEnd = 68100;
            p.noteStorage = 0;
            p.patternVersion = 4;
            p.conditionStorage = 1;
            p.conditionDialect = 0;
            // Trig words take 128 x 2 = 256 bytes of a track, so the first array starts behind
            // them; the starts lie 128 bytes apart, one byte a step.
            p.conditionArrayOffsets = { 256, 384, 512 };
            deviceProfileSetSettings (p, 0x64, 0x54, 16896, 1, 27, 28, 16, { 44, 45, 46, 0 });
            return p;
        }();

        return profile;
    }

    const DeviceProfile& digitoneIIProfile()
    {
        static const DeviceProfile profile = []
        {
            auto p = deviceProfileElektronBase ("Elektron Digitone II", "digitone-ii", "Digitone II", "Digitone", "II", 0x15);
            deviceProfileSetTracks (p, 89088, 16, 1187, 128, false);
            deviceProfileSetTrigWords (p, 897, 0, 16, 0);
            deviceProfileSetLengths (p, 1165, 88809, 1, 88813);
            // No other profile sets a mute mask, so importsTrackMutes is true for this one alone.
            p.muteMaskOffset = 88804;
            p.lockAreaBegin = 18996;
            p.lockAreaEnd = 68100;
            // Records of 6 bytes carry one note each, so a chord is spread over several records
            // naming the same step.
            p.noteStorage = 1;
            p.patternVersion = 3;
            p.conditionStorage = 1;
            p.conditionDialect = 1;
            p.conditionArrayOffsets = { 256, 384, 512 };
            deviceProfileSetSettings (p, 0x64, 0x54, 512, 1, 27, 28, 16, { 44, 45, 46, 0 });
            return p;
        }();

        return profile;
    }

    const DeviceProfile& syntaktProfile()
    {
        static const DeviceProfile profile = []
        {
            auto p = deviceProfileElektronBase ("Elektron Syntakt", "syntakt", "Syntakt", "Syntakt", "", 0x16);
            deviceProfileSetTracks (p, 27136, 12, 983, 64, true);
            deviceProfileSetTrigWords (p, 897, 0, 16, 0);
            deviceProfileSetLengths (p, 970, 23204, 1, 23208);
            // With 64 steps the trig words fill bytes 0..127 of a track, then notes take 128..191,
            // velocities 192..255 and length codes 256..319.
            deviceProfileSetNoteArrays (p, 128, 192, 256);
            p.patternVersion = 11;
            p.conditionStorage = 2;
            p.conditionDialect = 2;
            p.conditionArrayOffsets = { 384, 0, 0 };
            deviceProfileSetSettings (p, 0x64, 0x54, 512, 3, 27, 28, 12, { 40, 41, 42, 0 });
            return p;
        }();

        return profile;
    }

    const DeviceProfile& analogFourProfile()
    {
        static const DeviceProfile profile = []
        {
            auto p = deviceProfileElektronBase ("Elektron Analog Four", "analog-four", "Analog Four", "Analog Four", "", 0x06);
            p.patternRequestType = 0x64;
            p.patternDumpType = 0x54;
            deviceProfileSetTracks (p, 12974, 6, 745, 64, false);
            deviceProfileSetTrigWords (p, 449, 2497, 0, 2048);
            deviceProfileSetLengths (p, 454, 12959, 1, 12964);
            deviceProfileSetNoteArrays (p, 128, 192, 256);
            p.patternVersion = 9;
            p.conditionStorage = 2;
            p.conditionDialect = 4;
            p.conditionArrayOffsets = { 384, 0, 0 };

            // The older pattern layout shares everything above but has no settings of its own.
            auto older = p;
            // The copy was taken before p had variants, so it has none itself. This layout is 36
            // bytes shorter, and both pattern-level offsets move by the same 36 (12959 to 12923,
            // 12964 to 12928), while the fields inside a track stay put.
            older.patternVersion = 8;
            older.patternSize = 12938;
            older.patternLengthOffset = 12923;
            older.trackLengthModeOffset = 12928;
            p.variants.push_back (std::move (older));

            // Has to stay after the copy, or the variant would carry settings as well.
            deviceProfileSetSettings (p, 0x6D, 0x5D, 2277, 11, 11, 12, 6, { 0, 18, 19, 20 });
            return p;
        }();

        return profile;
    }

    const DeviceProfile& analogRytmProfile()
    {
        static const DeviceProfile profile = []
        {
            auto p = deviceProfileElektronBase ("Elektron Analog Rytm", "analog-rytm", "Analog Rytm", "Analog Rytm", "", 0x07);
            p.patternRequestType = 0x64;
            p.patternDumpType = 0x54;
            deviceProfileSetTracks (p, 13101, 13, 641, 64, true);
            p.trackNames = { "BD", "SD", "RS", "CP", "BT", "LT", "MT", "HT", "CH", "OH", "CY", "CB", "FX" };
            p.skippedTracks = { 5, 6, 7, 11 };
            // Packed trigs take 64 x 14 bits = 112 bytes, which is why the notes start at 112 here
            // and not at 128. Encoding 2 also makes takesAccents true.
            p.trigEncoding = 2;
            deviceProfileSetTrigWords (p, 897, 897, 0, 512);
            deviceProfileSetLengths (p, 569, 13089, 2, 13095);
            deviceProfileSetNoteArrays (p, 112, 176, 240);
            // Only the low seven bits of a note byte are the note; the first condition bit array
            // starts at the same offset 112.
            p.noteMask = 0x7F;
            p.patternVersion = 5;
            p.conditionStorage = 3;
            p.conditionDialect = 3;
            p.conditionBitOffsets = { 112, 304, 368, 432 };
            deviceProfileSetSettings (p, 0x6D, 0x5D, 80, 2, 11, 12, 12, { 24, 25, 26, 27 });
            return p;
        }();

        return profile;
    }

    const DeviceProfile& oxiOneMk2Profile()
    {
        static const DeviceProfile profile = []
        {
            DeviceProfile p;
            p.name = "OXI ONE mk2";
            p.id = "oxi-one-mk2";
            p.transport = 1;
            p.unreadValues = { 9, 3788, 20, 128 };
            p.targetNote = "OXI active pattern (Save on device to keep)";
            p.modelWords = { "OXI ONE mk2", "OXI ONE", "MKII" };
            p.trackCount = 8;
            p.stepsPerTrack = 128;
            p.rhythmTracks = true;
            p.slotCount = 0;
            return p;
        }();

        return profile;
    }

    const DeviceProfile& td3Profile()
    {
        static const DeviceProfile profile = []
        {
            DeviceProfile p;
            p.name = "Behringer TD-3";
            p.id = "behringer-td-3";
            p.transport = 3;
            p.unreadCounts = { 4, 16 };
            p.modelWords = { "TD-3", "TD-3", "" };
            p.trackCount = 1;
            p.stepsPerTrack = 16;
            // 4 groups of 16 patterns, the full range td3SlotName can name.
            p.slotCount = 64;
            return p;
        }();

        return profile;
    }

    const DeviceProfile& selkorFreezeProfile()
    {
        static const DeviceProfile profile = []
        {
            DeviceProfile p;
            p.name = "Selkor (freeze melodic)";
            p.id = "selkor";
            // The pattern decoder refuses a transport other than 0, so no payload size or offsets
            // are given; the settings fields stay 0 and supportsSettings is false.
            p.transport = 2;
            p.trackCount = 21;
            p.stepsPerTrack = 128;
            return p;
        }();

        return profile;
    }

    std::vector<const DeviceProfile*> allProfiles()
    {
        // The vector holds pointers to the static records and owns none of them.
        return { &digitaktIIProfile(), &digitoneIIProfile(), &syntaktProfile(), &analogFourProfile(),
                 &analogRytmProfile(), &oxiOneMk2Profile(), &td3Profile(), &selkorFreezeProfile() };
    }
}
