/*
 * Pins the device profiles field by field, from identity and dump layout to condition storage and
 * settings. Each profile is compared with a new record, and the fields that differ must match a
 * written list exactly, so a wrong value, a forgotten one and an extra one all fail. Further tests
 * cover what is built on those fields: choosing a layout by pattern version, deciding whether
 * settings are supported, and naming slots. Profiles are shared records reached by reference, so a
 * test that changes one has to work on a copy.
 */
#include "Service/Hardware/DeviceProfile.h"

#include <gtest/gtest.h>

namespace
{
    namespace hw = Service::Hardware;

    // Takes any range whose elements can be turned into a juce::String. An empty range gives an
    // empty text, which would show as "field=" with nothing behind it.
    template <typename Values>
    juce::String joined (const Values& values)
    {
        juce::StringArray texts;

        for (const auto& v : values)
            texts.add (juce::String (v));

        return texts.joinIntoString (",");
    }

    // The digits come in lower case and without padding, so 6 reads "0x6" and 93 reads "0x5d". The
    // expected lists must be written the same way, because they are compared as text.
    juce::String hex (std::uint8_t value) { return "0x" + juce::String::toHexString ((int) value); }

    /** Every field of the profile that differs from a new record's, as "field=value", in declared
        order. Lists each field by hand, so a field the profile sets wrongly or forgets shows here. */
    juce::StringArray nonDefaultFields (const hw::DeviceProfile& p)
    {
        // The baseline is a fresh record, not a table of constants. Changing a default in
        // DeviceProfile therefore changes which fields are reported for the profiles that leave it
        // alone or set it.
        const hw::DeviceProfile d;
        juce::StringArray out;

        // The value text is built before the call, even for a field that turns out to be at its
        // default, so each expression passed below has to be valid for a new record too.
        const auto add = [&out] (bool differs, const char* field, const juce::String& value)
        {
            if (differs)
                out.add (juce::String (field) + "=" + value);
        };

        add (p.name != d.name, "name", p.name);
        add (p.id != d.id, "id", p.id);
        add (p.transport != d.transport, "transport", juce::String (p.transport));
        add (p.unreadValues != d.unreadValues, "unreadValues", joined (p.unreadValues));
        add (p.validatedFirmware != d.validatedFirmware, "validatedFirmware", p.validatedFirmware);
        add (p.unreadCounts != d.unreadCounts, "unreadCounts", joined (p.unreadCounts));
        add (p.provenFirmware != d.provenFirmware, "provenFirmware", p.provenFirmware);
        add (p.targetNote != d.targetNote, "targetNote", p.targetNote);
        // The three words are joined whether filled or not, so an empty last word leaves a closing
        // bar in the expected text.
        add (p.modelWords != d.modelWords, "modelWords", p.modelWords[0] + "|" + p.modelWords[1] + "|" + p.modelWords[2]);
        add (p.sysexDeviceId != d.sysexDeviceId, "sysexDeviceId", hex (p.sysexDeviceId));
        add (p.patternRequestType != d.patternRequestType, "patternRequestType", hex (p.patternRequestType));
        add (p.patternDumpType != d.patternDumpType, "patternDumpType", hex (p.patternDumpType));
        add (p.patternSize != d.patternSize, "patternSize", juce::String (p.patternSize));
        add (p.firstTrackOffset != d.firstTrackOffset, "firstTrackOffset", juce::String (p.firstTrackOffset));
        add (p.trackCount != d.trackCount, "trackCount", juce::String (p.trackCount));
        add (p.trackStride != d.trackStride, "trackStride", juce::String (p.trackStride));
        add (p.stepsPerTrack != d.stepsPerTrack, "stepsPerTrack", juce::String (p.stepsPerTrack));
        add (p.rhythmTracks != d.rhythmTracks, "rhythmTracks", p.rhythmTracks ? "true" : "false");
        add (p.trackNames != d.trackNames, "trackNames", p.trackNames.joinIntoString (","));
        add (p.skippedTracks != d.skippedTracks, "skippedTracks", joined (p.skippedTracks));
        add (p.slotCount != d.slotCount, "slotCount", juce::String (p.slotCount));
        add (p.trigEncoding != d.trigEncoding, "trigEncoding", juce::String (p.trigEncoding));
        add (p.trigOnWord != d.trigOnWord, "trigOnWord", juce::String (p.trigOnWord));
        add (p.trigOnWordOdd != d.trigOnWordOdd, "trigOnWordOdd", juce::String (p.trigOnWordOdd));
        add (p.trigOffWord != d.trigOffWord, "trigOffWord", juce::String (p.trigOffWord));
        add (p.trigOffWordOdd != d.trigOffWordOdd, "trigOffWordOdd", juce::String (p.trigOffWordOdd));
        add (p.trackLengthOffset != d.trackLengthOffset, "trackLengthOffset", juce::String (p.trackLengthOffset));
        add (p.patternLengthOffset != d.patternLengthOffset, "patternLengthOffset", juce::String (p.patternLengthOffset));
        add (p.patternLengthWidth != d.patternLengthWidth, "patternLengthWidth", juce::String ((int) p.patternLengthWidth));
        add (p.trackLengthModeOffset != d.trackLengthModeOffset, "trackLengthModeOffset", juce::String (p.trackLengthModeOffset));
        add (p.muteMaskOffset != d.muteMaskOffset, "muteMaskOffset", juce::String (p.muteMaskOffset));
        add (p.lockAreaBegin != d.lockAreaBegin, "lockAreaBegin", juce::String (p.lockAreaBegin));
        add (p.lockAreaEnd != d.lockAreaEnd, "lockAreaEnd", juce::String (p.lockAreaEnd));
        add (p.noteStorage != d.noteStorage, "noteStorage", juce::String (p.noteStorage));
        add (p.noteArrayOffset != d.noteArrayOffset, "noteArrayOffset", juce::String (p.noteArrayOffset));
        add (p.velocityArrayOffset != d.velocityArrayOffset, "velocityArrayOffset", juce::String (p.velocityArrayOffset));
        add (p.lengthArrayOffset != d.lengthArrayOffset, "lengthArrayOffset", juce::String (p.lengthArrayOffset));
        add (p.noteMask != d.noteMask, "noteMask", hex (p.noteMask));
        add (p.patternVersion != d.patternVersion, "patternVersion", juce::String (p.patternVersion));
        // Only the number of variants is reported. A change inside a variant goes unseen here and
        // needs a check of its own, as the test for the older pattern layout makes.
        add (! p.variants.empty(), "variants", juce::String ((int) p.variants.size()));
        add (p.conditionStorage != d.conditionStorage, "conditionStorage", juce::String (p.conditionStorage));
        add (p.conditionDialect != d.conditionDialect, "conditionDialect", juce::String (p.conditionDialect));
        add (p.conditionArrayOffsets != d.conditionArrayOffsets, "conditionArrayOffsets", joined (p.conditionArrayOffsets));
        add (p.settingsRequestType != d.settingsRequestType, "settingsRequestType", hex (p.settingsRequestType));
        add (p.settingsDumpType != d.settingsDumpType, "settingsDumpType", hex (p.settingsDumpType));
        add (p.settingsSize != d.settingsSize, "settingsSize", juce::String (p.settingsSize));
        add (p.settingsVersion != d.settingsVersion, "settingsVersion", juce::String (p.settingsVersion));
        add (p.autoChannelOffset != d.autoChannelOffset, "autoChannelOffset", juce::String (p.autoChannelOffset));
        add (p.channelBlockOffset != d.channelBlockOffset, "channelBlockOffset", juce::String (p.channelBlockOffset));
        add (p.channelCount != d.channelCount, "channelCount", juce::String (p.channelCount));
        add (p.extraChannelOffsets != d.extraChannelOffsets, "extraChannelOffsets", joined (p.extraChannelOffsets));
        add (p.conditionBitOffsets != d.conditionBitOffsets, "conditionBitOffsets", joined (p.conditionBitOffsets));
        return out;
    }

    // Compares the two lists in both directions and ignores their order. One wrong value is
    // reported twice: a patternSize of 1 where 27136 is expected gives "missing patternSize=27136"
    // and "unexpected patternSize=1".
    void expectFields (const hw::DeviceProfile& profile, const juce::StringArray& expected)
    {
        const auto actual = nonDefaultFields (profile);

        // A field listed with its default value fails here as well, because the actual list leaves
        // out whatever equals a new record.
        for (const auto& field : expected)
            EXPECT_TRUE (actual.contains (field)) << "missing " << field;

        for (const auto& field : actual)
            EXPECT_TRUE (expected.contains (field)) << "unexpected " << field;
    }
}

TEST (DeviceProfile, ANewProfileHoldsTheSharedDefaults)
{
    const hw::DeviceProfile profile;
    // expectFields measures against a new record, so a default changed by mistake would pass there
    // unnoticed as long as the profiles inherit it. These checks hold the defaults themselves in
    // place.
    EXPECT_EQ (profile.unreadValues, (std::array<std::int32_t, 4> { 9, 3788, 20, 128 }));
    EXPECT_EQ (profile.unreadCounts, (std::array<std::int32_t, 2> { 4, 16 }));
    EXPECT_EQ (profile.validatedFirmware, "2.2.1");
    EXPECT_EQ (profile.provenFirmware, "2.0.1");
    EXPECT_TRUE (profile.name.isEmpty() && profile.targetNote.isEmpty() && profile.modelWords[0].isEmpty());
    EXPECT_EQ (profile.patternSize, 0u);
    EXPECT_EQ (profile.channelCount, 0);
    EXPECT_TRUE (profile.trackNames.isEmpty() && profile.skippedTracks.isEmpty() && profile.variants.empty());
}

TEST (DeviceProfile, ElektronProfilesHoldTheirDumpAndSettingsLayouts)
{
    // Several numbers depend on each other. Sixteen tracks of 1184 bytes from offset 4 end at 4 +
    // 16 * 1184 = 18948, which is lockAreaBegin. The three condition arrays lie 128 apart,
    // matching the 128 steps of a track. Sixteen channels from offset 28 end just before 44, the
    // first extra channel, so changing one of these values usually means changing its neighbours.
    expectFields (hw::digitaktIIProfile(),
                  { "name=Elektron Digitakt II", "id=digitakt-ii", "modelWords=Digitakt II|Digitakt|II", "sysexDeviceId=0x14",
                    "patternSize=89088", "firstTrackOffset=4", "trackCount=16", "trackStride=1184", "stepsPerTrack=128",
                    "rhythmTracks=true", "slotCount=128", "trigOnWord=897", "trigOffWord=16", "trackLengthOffset=1165",
                    "patternLengthWidth=1", "trackLengthModeOffset=88701", "lockAreaBegin=18948", "lockAreaEnd=68100",
                    "patternVersion=4", "conditionStorage=1", "conditionArrayOffsets=256,384,512",
                    "settingsRequestType=0x64", "settingsDumpType=0x54", "settingsSize=16896", "settingsVersion=1",
                    "autoChannelOffset=27", "channelBlockOffset=28", "channelCount=16", "extraChannelOffsets=44,45,46,0" });

    // The longer stride moves the end of the tracks to 4 + 16 * 1187 = 18996, and lockAreaBegin
    // moves with it. Unlike the profile above, this one also sets patternLengthOffset and
    // muteMaskOffset, the latter being what importsTrackMutes looks for.
    expectFields (hw::digitoneIIProfile(),
                  { "name=Elektron Digitone II", "id=digitone-ii", "modelWords=Digitone II|Digitone|II", "sysexDeviceId=0x15",
                    "patternSize=89088", "firstTrackOffset=4", "trackCount=16", "trackStride=1187", "stepsPerTrack=128",
                    "slotCount=128", "trigOnWord=897", "trigOffWord=16", "trackLengthOffset=1165",
                    "patternLengthOffset=88809", "patternLengthWidth=1", "trackLengthModeOffset=88813",
                    "muteMaskOffset=88804", "lockAreaBegin=18996", "lockAreaEnd=68100", "noteStorage=1",
                    "patternVersion=3", "conditionStorage=1", "conditionDialect=1", "conditionArrayOffsets=256,384,512",
                    "settingsRequestType=0x64", "settingsDumpType=0x54", "settingsSize=512", "settingsVersion=1",
                    "autoChannelOffset=27", "channelBlockOffset=28", "channelCount=16", "extraChannelOffsets=44,45,46,0" });

    // The note, velocity and length arrays start 64 apart, matching the 64 steps of a track. With
    // twelve channels from offset 28, the extra ones follow at 40, 41 and 42. The conditionDialect
    // values here and in the profiles around it agree with the dialect numbers in
    // ConditionFoldTest.
    expectFields (hw::syntaktProfile(),
                  { "name=Elektron Syntakt", "id=syntakt", "modelWords=Syntakt|Syntakt|", "sysexDeviceId=0x16",
                    "patternSize=27136", "firstTrackOffset=4", "trackCount=12", "trackStride=983", "stepsPerTrack=64",
                    "rhythmTracks=true", "slotCount=128", "trigOnWord=897", "trigOffWord=16", "trackLengthOffset=970",
                    "patternLengthOffset=23204", "patternLengthWidth=1", "trackLengthModeOffset=23208", "noteStorage=2",
                    "noteArrayOffset=128", "velocityArrayOffset=192", "lengthArrayOffset=256", "patternVersion=11",
                    "conditionStorage=2", "conditionDialect=2", "conditionArrayOffsets=384,0,0",
                    "settingsRequestType=0x64", "settingsDumpType=0x54", "settingsSize=512", "settingsVersion=3",
                    "autoChannelOffset=27", "channelBlockOffset=28", "channelCount=12", "extraChannelOffsets=40,41,42,0" });

    // trigOnWordOdd is 449 + 2048 and trigOffWordOdd is 2048 itself, so the Odd words carry that
    // bit whether the trig is on or off. The zero in extraChannelOffsets comes first here and last
    // in the profiles above, so the order of that array has to be kept.
    expectFields (hw::analogFourProfile(),
                  { "name=Elektron Analog Four", "id=analog-four", "modelWords=Analog Four|Analog Four|", "sysexDeviceId=0x6",
                    "patternRequestType=0x64", "patternDumpType=0x54", "patternSize=12974", "firstTrackOffset=4",
                    "trackCount=6", "trackStride=745", "stepsPerTrack=64", "slotCount=128", "trigOnWord=449",
                    "trigOnWordOdd=2497", "trigOffWordOdd=2048", "trackLengthOffset=454", "patternLengthOffset=12959",
                    "patternLengthWidth=1", "trackLengthModeOffset=12964", "noteStorage=2", "noteArrayOffset=128",
                    "velocityArrayOffset=192", "lengthArrayOffset=256", "patternVersion=9", "variants=1",
                    "conditionStorage=2", "conditionDialect=4", "conditionArrayOffsets=384,0,0",
                    "settingsRequestType=0x6d", "settingsDumpType=0x5d", "settingsSize=2277", "settingsVersion=11",
                    "autoChannelOffset=11", "channelBlockOffset=12", "channelCount=6", "extraChannelOffsets=0,18,19,20" });

    // noteMask 0x7f leaves the top bit of each note byte out of the note, and the first of the
    // conditionBitOffsets, 112, is the offset of the note array itself. This is the one dump
    // layout here whose patternLengthWidth is 2. Its twelve channels from offset 12 end just
    // before 24, the first extra channel, although there are thirteen tracks.
    expectFields (hw::analogRytmProfile(),
                  { "name=Elektron Analog Rytm", "id=analog-rytm", "modelWords=Analog Rytm|Analog Rytm|", "sysexDeviceId=0x7",
                    "patternRequestType=0x64", "patternDumpType=0x54", "patternSize=13101", "firstTrackOffset=4",
                    "trackCount=13", "trackStride=641", "stepsPerTrack=64", "rhythmTracks=true",
                    "trackNames=BD,SD,RS,CP,BT,LT,MT,HT,CH,OH,CY,CB,FX", "skippedTracks=5,6,7,11", "slotCount=128",
                    "trigEncoding=2", "trigOnWord=897", "trigOnWordOdd=897", "trigOffWordOdd=512",
                    "trackLengthOffset=569", "patternLengthOffset=13089", "patternLengthWidth=2",
                    "trackLengthModeOffset=13095", "noteStorage=2", "noteArrayOffset=112", "velocityArrayOffset=176",
                    "lengthArrayOffset=240", "noteMask=0x7f", "patternVersion=5", "conditionStorage=3",
                    "conditionDialect=3", "settingsRequestType=0x6d", "settingsDumpType=0x5d", "settingsSize=80",
                    "settingsVersion=2", "autoChannelOffset=11", "channelBlockOffset=12", "channelCount=12",
                    "extraChannelOffsets=24,25,26,27", "conditionBitOffsets=112,304,368,432" });
}

TEST (DeviceProfile, TheOtherDevicesCarryNoDumpLayout)
{
    // No size, offset or request type appears in these three lists, so a layout field filled in by
    // accident would be reported as unexpected.
    expectFields (hw::oxiOneMk2Profile(),
                  { "name=OXI ONE mk2", "id=oxi-one-mk2", "transport=1",
                    "targetNote=OXI active pattern (Save on device to keep)", "modelWords=OXI ONE mk2|OXI ONE|MKII",
                    "trackCount=8", "stepsPerTrack=128", "rhythmTracks=true" });

    // The 64 slots are the four groups of sixteen patterns that td3SlotName puts into words.
    expectFields (hw::td3Profile(),
                  { "name=Behringer TD-3", "id=behringer-td-3", "transport=3", "modelWords=TD-3|TD-3|",
                    "trackCount=1", "stepsPerTrack=16", "slotCount=64" });

    // slotCount is not listed, so it stays at its default, and slotName then has no name to give
    // even for slot 0.
    expectFields (hw::selkorFreezeProfile(),
                  { "name=Selkor (freeze melodic)", "id=selkor", "transport=2", "trackCount=21", "stepsPerTrack=128" });
}

TEST (DeviceProfile, TheAnalogFourReadsItsOlderPatternsThroughAVariantWithoutSettings)
{
    const auto& a4 = hw::analogFourProfile();

    // For its own version the profile returns itself, not a copy. A version that neither it nor a
    // variant holds gives null, with no fallback to the nearest one, so callers have to check the
    // result.
    EXPECT_EQ (a4.layoutForVersion (9), &a4);
    EXPECT_EQ (a4.layoutForVersion (7), nullptr);

    // The older layout differs near its end: the size and two offsets are each 36 lower, 12974 to
    // 12938, 12959 to 12923 and 12964 to 12928. The offsets inside a track are the same in both.
    const auto* older = a4.layoutForVersion (8);
    ASSERT_NE (older, nullptr);
    // The result points into the profile's own variants, so it is valid only as long as that list
    // is neither changed nor destroyed.
    ASSERT_EQ (older, &a4.variants.front());

    // The variant is the profile as it stood before its settings were filled in, with its own layout.
    expectFields (*older,
                  { "name=Elektron Analog Four", "id=analog-four", "modelWords=Analog Four|Analog Four|", "sysexDeviceId=0x6",
                    "patternRequestType=0x64", "patternDumpType=0x54", "patternSize=12938", "firstTrackOffset=4",
                    "trackCount=6", "trackStride=745", "stepsPerTrack=64", "slotCount=128", "trigOnWord=449",
                    "trigOnWordOdd=2497", "trigOffWordOdd=2048", "trackLengthOffset=454", "patternLengthOffset=12923",
                    "patternLengthWidth=1", "trackLengthModeOffset=12928", "noteStorage=2", "noteArrayOffset=128",
                    "velocityArrayOffset=192", "lengthArrayOffset=256", "patternVersion=8",
                    "conditionStorage=2", "conditionDialect=4", "conditionArrayOffsets=384,0,0" });

    EXPECT_FALSE (older->supportsSettings());
    // A variant does not know the profile that holds it, so asking it for the newer version finds
    // nothing. Lookups have to start from the main profile.
    EXPECT_EQ (older->layoutForVersion (9), nullptr);
}

TEST (DeviceProfile, OnlyTheElektronProfilesHaveSettings)
{
    struct Case { const hw::DeviceProfile* profile; bool settings; };

    // The table covers the eight profiles that allProfiles returns, so a profile added there needs
    // a case here too.
    for (auto c : { Case { &hw::digitaktIIProfile(), true }, Case { &hw::digitoneIIProfile(), true },
                    Case { &hw::syntaktProfile(), true }, Case { &hw::analogFourProfile(), true },
                    Case { &hw::analogRytmProfile(), true }, Case { &hw::oxiOneMk2Profile(), false },
                    Case { &hw::td3Profile(), false }, Case { &hw::selkorFreezeProfile(), false } })
    {
        SCOPED_TRACE (c.profile->id);
        EXPECT_EQ (c.profile->supportsSettings(), c.settings);
    }

    // Each of the three conditions alone withholds the settings.
    for (auto change : { +[] (hw::DeviceProfile& p) { p.settingsRequestType = 0; },
                         +[] (hw::DeviceProfile& p) { p.settingsSize = 0; },
                         +[] (hw::DeviceProfile& p) { p.channelCount = 0; } })
    {
        // A copy keeps the shared record intact for the other tests. It starts from a profile that
        // does support settings, so the one field cleared below is the only possible cause of the
        // refusal.
        auto profile = hw::digitoneIIProfile();
        // The unary plus in the list above turns each lambda into a plain function pointer.
        // Without it the three lambdas would have three different types, and the braced list could
        // not be deduced.
        change (profile);
        EXPECT_FALSE (profile.supportsSettings());
    }
}

TEST (DeviceProfile, AllProfilesComeInTheirFixedOrderAndAreShared)
{
    const auto profiles = hw::allProfiles();
    juce::StringArray ids;

    for (const auto* p : profiles)
        ids.add (p->id);

    // One comparison of the joined text fixes both which profiles are listed and in which order.
    EXPECT_EQ (ids.joinIntoString (" "),
               "digitakt-ii digitone-ii syntakt analog-four analog-rytm oxi-one-mk2 behringer-td-3 selkor");
    // Asserted, because the checks below index the list up to 6.
    ASSERT_EQ (profiles.size(), 8u);
    EXPECT_EQ (profiles[1], &hw::digitoneIIProfile());
    EXPECT_EQ (profiles[6], &hw::td3Profile());
    // A second call has to return the same address. Together with the two checks above, this shows
    // that the list points at the shared records and does not make new ones, so profiles can be
    // compared by pointer.
    EXPECT_EQ (hw::allProfiles()[3], profiles[3]);

    for (const auto* p : profiles)
    {
        SCOPED_TRACE (p->id);
        // The expected lists above do not name these four fields, since the profiles leave them at
        // the defaults. Checking the values here catches a change to the default and to a single
        // profile alike.
        EXPECT_EQ (p->validatedFirmware, "2.2.1");
        EXPECT_EQ (p->provenFirmware, "2.0.1");
        EXPECT_EQ (p->unreadValues, (std::array<std::int32_t, 4> { 9, 3788, 20, 128 }));
        EXPECT_EQ (p->unreadCounts, (std::array<std::int32_t, 2> { 4, 16 }));
    }
}

TEST (DeviceProfile, CopiesOwnTheirVariants)
{
    // Declared with plain auto, which drops the reference and copies the whole record, variants
    // included.
    auto copy = hw::analogFourProfile();
    copy.variants.front().patternSize = 1;
    // If copies shared their variants, the write above would have reached the shared profile, and
    // this would read 1 in place of 12938.
    EXPECT_EQ (hw::analogFourProfile().variants.front().patternSize, 12938u);
    // The lookup must return an address inside the copy. A pointer kept from the original would
    // give 12938 as the size and miss the change made here.
    EXPECT_EQ (copy.layoutForVersion (8), &copy.variants.front());
}

TEST (DeviceProfile, SlotNamesFollowTheDevice)
{
    struct Case { const hw::DeviceProfile* profile; int slot; const char* name; };

    // Most slots are named by bank and number, sixteen to a bank: 17 is 1 * 16 + 1, so bank B and
    // number 02. The 64-slot device splits each group of sixteen into halves of eight: 36 is 2 *
    // 16 + 4, so group III, half A, number 5. A slot below zero or not below slotCount gives an
    // empty name, which is why 64 is refused there while 127 is still H16 on a device with 128
    // slots.
    for (auto c : { Case { &hw::digitaktIIProfile(), -1, "" }, Case { &hw::digitaktIIProfile(), 128, "" },
                    Case { &hw::digitaktIIProfile(), 0, "A01" }, Case { &hw::digitaktIIProfile(), 17, "B02" },
                    Case { &hw::analogRytmProfile(), 127, "H16" }, Case { &hw::syntaktProfile(), 15, "A16" },
                    Case { &hw::td3Profile(), 63, "IV-B8" }, Case { &hw::td3Profile(), 8, "I-B1" },
                    Case { &hw::td3Profile(), 0, "I-A1" }, Case { &hw::td3Profile(), 23, "II-A8" },
                    Case { &hw::td3Profile(), 36, "III-A5" }, Case { &hw::td3Profile(), 64, "" },
                    Case { &hw::td3Profile(), -1, "" }, Case { &hw::oxiOneMk2Profile(), 0, "" },
                    Case { &hw::oxiOneMk2Profile(), 5, "" }, Case { &hw::selkorFreezeProfile(), 0, "" },
                    Case { &hw::selkorFreezeProfile(), 127, "" } })
    {
        SCOPED_TRACE (c.profile->id + " " + juce::String (c.slot));
        EXPECT_EQ (c.profile->slotName (c.slot), juce::String (c.name));
    }
}

TEST (DeviceProfile, Td3SlotNamesRefuseGroupsAndPatternsOutOfRange)
{
    struct Case { int group, pattern; const char* name; };

    // Both parts count from zero, the group up to 3 and the pattern up to 15. Pattern 9 is the
    // second of the upper half, so group 2 gives III-B2. A part out of range is not carried over:
    // pattern 16 of group 0 gives an empty name, not the first pattern of group 1.
    for (auto c : { Case { 0, 0, "I-A1" }, Case { 3, 15, "IV-B8" }, Case { 1, 7, "II-A8" }, Case { 2, 9, "III-B2" },
                    Case { 4, 0, "" }, Case { 0, 16, "" }, Case { -1, 0, "" }, Case { 0, -1, "" } })
    {
        SCOPED_TRACE (juce::String (c.group) + "/" + juce::String (c.pattern));
        EXPECT_EQ (hw::td3SlotName (c.group, c.pattern), juce::String (c.name));
    }
}
