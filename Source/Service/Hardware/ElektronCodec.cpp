/*
 * Turns unpacked dump payloads into plain step and channel records, and writes a MIDI channel back
 * into a settings payload. Pattern decoding picks a layout by the version word, insists on that
 * layout's exact size, then reads trigs track by track, along with notes kept in per-step arrays;
 * notes kept in lock records are added by a second walk once every track has its steps. Reading
 * and changing settings share one check of support, size and version. No state is kept between
 * calls, and a failed call leaves the caller's output or payload as it was.
 */
#include "Service/Hardware/ElektronCodec.h"

#include <algorithm>

namespace Service::Hardware
{
    namespace
    {
        // Equals the value a DecodedStep starts with, so the lock walk can tell a step that still
        // lacks a length code from one already filled.
        constexpr std::uint32_t elektronNoLengthCode = 0xffffffffu;

        /** Bounded reads of one payload: a field that does not lie wholly inside reads as absent,
            so no layout, however wrong, reads past the end. */
        struct ElektronPayloadView
        {
            const std::uint8_t* data = nullptr;
            std::uint64_t size = 0;

            // Subtracting from size, rather than adding offset and width, keeps a huge offset from
            // wrapping round to a small sum. For size 10, offset 8 with width 2 fits and offset 9
            // does not.
            bool holds (std::uint64_t offset, std::uint64_t width) const noexcept
            {
                return offset <= size && width <= size - offset;
            }

            // -1 tells an absent byte from a stored 0, so callers must test the sign before using
            // the value.
            int byteAt (std::uint64_t offset) const noexcept
            {
                return holds (offset, 1) ? (int) data[offset] : -1;
            }

            // Big-endian unsigned value of width bytes (1..4); false when it does not lie inside.
            bool readBigEndian (std::uint64_t offset, int width, std::uint32_t& value) const noexcept
            {
                // On failure value stays as the caller set it, which is why callers start it at 0.
                if (! holds (offset, (std::uint64_t) width))
                    return false;

                value = 0;

                for (int i = 0; i < width; ++i)
                    value = (value << 8) | data[offset + (std::uint64_t) i];

                return true;
            }

            // Bit 0 is the most significant bit of the byte at offset.
            bool readBits (std::uint64_t offset, std::uint64_t firstBit, int width, std::uint32_t& value) const noexcept
            {
                // Step 1 of the packed trigs has firstBit 14 and width 14, so its last bit is 27
                // and its last byte 27 / 8 = 3. The field takes the low two bits of byte 1, all of
                // byte 2 and the top four bits of byte 3.
                const auto lastByte = (firstBit + (std::uint64_t) width - 1) / 8;

                if (! holds (offset, lastByte + 1))
                    return false;

                value = 0;

                for (int b = 0; b < width; ++b)
                {
                    const auto bit = firstBit + (std::uint64_t) b;
                    value = (value << 1) | ((data[offset + bit / 8] >> (7 - bit % 8)) & 1u);
                }

                return true;
            }
        };

        // Trigs sit at the very start of a track, so no offset of their own is added. A field
        // outside the payload leaves the step at its defaults, off and without flags.
        void elektronReadTrig (const ElektronPayloadView& view, const DeviceProfile& layout, std::uint64_t trackStart,
                               std::size_t index, DecodedStep& step)
        {
            std::uint32_t field = 0;

            if (layout.trigEncoding == 2)
            {
                if (view.readBits (trackStart, (std::uint64_t) index * 14, 14, field))
                {
                    // The whole 14-bit field is kept, since the accent (bit 3) is taken from flags
                    // later; the last bit read is bit 0, the on flag.
                    step.flags = field;
                    step.on = (field & 1u) != 0;
                }

                return;
            }

            const int width = layout.trigEncoding == 1 ? 4 : 2;
            const std::uint32_t allOnes = width == 4 ? 0xffffffffu : 0xffffu;

            if (view.readBigEndian (trackStart + (std::uint64_t) index * (std::uint64_t) width, width, field))
            {
                step.flags = field;
                // A word of all ones has bit 0 set too, so it needs its own test to count as off.
                step.on = field != allOnes && (field & 1u) != 0;
            }
        }

        // Fills the step from up to three arrays of one byte a step. An array with offset 0 is
        // skipped and its field keeps the value for none.
        void elektronReadStepArrays (const ElektronPayloadView& view, const DeviceProfile& layout, std::uint64_t trackStart,
                                     std::size_t index, DecodedStep& step)
        {
            const int mask = layout.noteMask == 0 ? 0xFF : (int) layout.noteMask;

            if (layout.noteArrayOffset != 0)
            {
                // The value equal to the mask means no note. With mask 0x7F, byte 0xBC gives 0x3C
                // = note 60, while 0x7F and 0xFF both give none; with mask 0xFF, byte 0x90 is 144
                // and is dropped as above 127.
                const auto byte = view.byteAt (trackStart + layout.noteArrayOffset + index);

                // A note above 127 (the mask may leave the top bit) is no note a device sends.
                if (byte >= 0)
                    step.note = (byte & mask) == mask || (byte & mask) > 127 ? -1 : (byte & mask);
            }

            if (layout.velocityArrayOffset != 0)
            {
                const auto byte = view.byteAt (trackStart + layout.velocityArrayOffset + index);

                // Bytes above 127 other than 0xFF pass through unchanged here; voiceStepsFromTrack
                // holds the velocity to 0..127.
                if (byte >= 0)
                    step.velocity = byte == 0xFF ? -1 : byte;
            }

            if (layout.lengthArrayOffset != 0)
            {
                const auto byte = view.byteAt (trackStart + layout.lengthArrayOffset + index);

                if (byte >= 0)
                    step.lengthCode = byte == 0xFF ? elektronNoLengthCode : (std::uint32_t) byte;
            }
        }

        void elektronAddLockNote (DecodedStep& step, std::uint8_t note)
        {
            // 0xFF marks an empty lock; any other byte above 127 is no MIDI note, and nothing
            // after the reader (the voice's note, its chord tones) expects one.
            if (note > 127)
                return;

            // The first note to arrive becomes the step's note and later, different ones its chord
            // tones, so record order decides: 60, 64, 67 gives note 60 with tones 64 and 67. A
            // repeat of step.note is dropped.
            if (step.note < 0)
                step.note = note;
            else if (note != step.note)
                step.chordTones.push_back (note);
        }

        bool elektronRecordIsEmpty (const std::uint8_t* record, std::uint64_t size) noexcept
        {
            return std::all_of (record, record + size, [] (std::uint8_t b) { return b == 0xFF; });
        }

        // Notes, velocities and length codes held in parameter-lock records.
        void elektronWalkLocks (const ElektronPayloadView& view, const DeviceProfile& layout,
                                std::vector<DecodedTrack>& tracks)
        {
            // A 24-byte record is four groups of 6 bytes with a note at byte 2 of each, so at 2,
            // 8, 14 and 20; a 6-byte record is a single group.
            const std::uint64_t recordSize = layout.noteStorage == 0 ? 24 : 6;
            // Clipping to the payload keeps the raw record pointer below inside the data, as these
            // reads do not go through the view's checks.
            const auto end = std::min (layout.lockAreaEnd, view.size);
            const auto trackLimit = (std::uint8_t) (layout.trackCount & 0xFF);
            const auto stepLimit = (std::uint8_t) (layout.stepsPerTrack & 0xFF);

            // start <= end is tested first, because end - start is unsigned and would wrap to a
            // huge number otherwise.
            for (auto start = layout.lockAreaBegin; start <= end && recordSize <= end - start; start += recordSize)
            {
                const auto* record = view.data + start;

                // The first record of nothing but 0xFF ends the list, and whatever follows it is
                // not looked at.
                if (elektronRecordIsEmpty (record, recordSize))
                    break;

                const auto trackByte = record[0], stepByte = record[1];

                // A record naming a track or step outside the layout is passed over, not taken as
                // the end, so the records behind it still count.
                if (trackByte >= trackLimit || stepByte >= stepLimit || trackByte >= tracks.size()
                    || stepByte >= tracks[trackByte].steps.size())
                    continue;

                // Several records may name the same step, and each adds to it. Its on flag is left
                // alone: that comes from the trig, so a step that is off can still hold a note.
                auto& step = tracks[trackByte].steps[stepByte];

                for (std::uint64_t group = 0; group < recordSize; group += 6)
                {
                    if (group + 6 > end - start)
                        break;

                    elektronAddLockNote (step, record[group + 2]);
                }

                // Velocity and length code come from the record's first group, and the first
                // record that gives one wins.
                if (step.velocity < 0 && record[3] != 0xFF)
                    step.velocity = record[3];

                if (step.lengthCode == elektronNoLengthCode && record[4] != 0xFF)
                    step.lengthCode = record[4];
            }
        }

        juce::Result elektronSettingsOffsetsFail (const DeviceProfile& profile)
        {
            return juce::Result::fail (profile.name + ": settings profile offsets exceed the payload size");
        }
    }

    juce::Result decodeElektronPattern (const DeviceProfile& profile, const std::uint8_t* payload, std::size_t size,
                                        DecodedPattern& out)
    {
        // Has to come first: for other transports the layout fields are not filled in, and a
        // patternVersion left at 0 would match a payload whose version word is 0.
        if (profile.transport != 0)
            return juce::Result::fail (profile.name + " is not an Elektron dump/decode device");

        if (payload == nullptr || size < 4)
            return juce::Result::fail ("Pattern payload too small to read a version");

        const ElektronPayloadView view { payload, (std::uint64_t) size };
        std::uint32_t version = 0;
        view.readBigEndian (0, 4, version);

        // A version above 0x7fffffff turns negative in the cast and so matches none of the
        // built-in layouts.
        const auto* layout = profile.layoutForVersion ((std::int32_t) version);

        if (layout == nullptr)
            return juce::Result::fail (profile.name + " pattern version " + juce::String (version)
                                       + " is not supported - the firmware may have changed the format");

        // The size can be judged only now, as it depends on the version: the same device may have
        // a shorter payload for an older layout.
        if ((std::uint64_t) size != layout->patternSize)
            return juce::Result::fail ("Unexpected pattern size " + juce::String ((juce::uint64) size) + " B (expected "
                                       + juce::String ((juce::uint64) layout->patternSize) + " B for version "
                                       + juce::String (version) + ")");

        // Built in a local and moved to out at the very end, so a refused payload leaves out
        // untouched.
        DecodedPattern pattern;
        pattern.version = version;

        // byteAt gives -1 for a byte outside the payload, and the > 0 test reads that as off, just
        // like a stored 0.
        if (layout->trackLengthModeOffset != 0)
            pattern.perTrackLength = view.byteAt (layout->trackLengthModeOffset) > 0;

        if (layout->patternLengthOffset != 0)
        {
            std::uint32_t length = 0;

            if (view.readBigEndian (layout->patternLengthOffset, layout->patternLengthWidth == 2 ? 2 : 1, length))
                pattern.length = length;
        }

        std::uint32_t muteMask = 0;

        if (layout->muteMaskOffset != 0 && layout->muteMaskOffset + 1 < view.size)
            view.readBigEndian (layout->muteMaskOffset, 2, muteMask);

        const auto trackCount = (std::size_t) std::max (0, layout->trackCount);
        const auto stepCount = (std::size_t) std::max (0, layout->stepsPerTrack);
        pattern.tracks.resize (trackCount);

        for (std::size_t t = 0; t < trackCount; ++t)
        {
            auto& track = pattern.tracks[t];
            const auto trackStart = layout->firstTrackOffset + (std::uint64_t) t * layout->trackStride;

            track.index = (std::int32_t) t;
            // Bit t belongs to track t, so a mask of 0x0005 mutes tracks 0 and 2. The t < 16 test
            // comes first because the mask has 16 bits, and a shift by 32 or more would be
            // undefined.
            track.muted = t < 16 && ((muteMask >> t) & 1u) != 0;
            track.steps.resize (stepCount);

            // An absent byte (-1) becomes 0, which DecodedTrack takes as all steps counting.
            if (layout->trackLengthOffset != 0)
                track.length = std::max (0, view.byteAt (trackStart + layout->trackLengthOffset));

            for (std::size_t i = 0; i < stepCount; ++i)
            {
                auto& step = track.steps[i];
                elektronReadTrig (view, *layout, trackStart, i, step);

                if (layout->noteStorage == 2)
                    elektronReadStepArrays (view, *layout, trackStart, i, step);
            }
        }

        // Runs after the loop because a record may name any track, and the walk drops records
        // whose track or step does not exist yet.
        if (layout->noteStorage == 0 || layout->noteStorage == 1)
            elektronWalkLocks (view, *layout, pattern.tracks);

        out = std::move (pattern);
        return juce::Result::ok();
    }

    juce::Result checkSettingsPayload (const DeviceProfile& profile, const std::uint8_t* payload, std::size_t size)
    {
        // Passing this test also promises at least one channel, which decodeDeviceSettings builds
        // on.
        if (! profile.supportsSettings())
            return juce::Result::fail (profile.name + ": channel-config read is not supported on this device");

        if (payload == nullptr || size == 0)
            return juce::Result::fail (profile.name + ": no settings payload");

        // Since the size must match exactly, a profile with the wrong settingsSize refuses every
        // dump of its device. The test for 4 bytes secures the version read below.
        if ((std::uint64_t) size != profile.settingsSize || size < 4)
            return juce::Result::fail (profile.name + ": settings payload is " + juce::String ((juce::uint64) size)
                                       + " bytes, expected " + juce::String ((juce::uint64) profile.settingsSize)
                                       + " - firmware may have changed the format");

        std::uint32_t version = 0;
        ElektronPayloadView { payload, (std::uint64_t) size }.readBigEndian (0, 4, version);

        // Both sides are widened to 64 bits, so a negative settingsVersion cannot equal a large
        // unsigned version.
        if ((std::int64_t) version != (std::int64_t) profile.settingsVersion)
            return juce::Result::fail (profile.name + ": settings version " + juce::String (version)
                                       + " not supported (expected " + juce::String (profile.settingsVersion)
                                       + ") - firmware may have changed the format");

        return juce::Result::ok();
    }

    juce::Result decodeDeviceSettings (const DeviceProfile& profile, const std::uint8_t* payload, std::size_t size,
                                       DeviceSettings& out)
    {
        const auto check = checkSettingsPayload (profile, payload, size);

        if (check.failed())
            return check;

        const auto channelCount = (std::uint64_t) profile.channelCount;
        // One test of the highest offset covers all the direct payload reads below. A block at 12
        // with 6 channels ends at 17, and with extras at 18, 19 and 20 the highest is 20. An
        // absent extra (0) cannot raise it.
        auto highest = std::max (profile.autoChannelOffset, profile.channelBlockOffset + channelCount - 1);

        for (auto offset : profile.extraChannelOffsets)
            highest = std::max (highest, offset);

        if (highest >= (std::uint64_t) size)
            return elektronSettingsOffsetsFail (profile);

        DeviceSettings settings;
        ElektronPayloadView { payload, (std::uint64_t) size }.readBigEndian (0, 4, settings.version);
        settings.autoChannel = decodeChannelByte (payload[profile.autoChannelOffset], false);

        for (std::uint64_t i = 0; i < channelCount; ++i)
            settings.trackChannels.push_back (decodeChannelByte (payload[profile.channelBlockOffset + i], false));

        // Each extra keeps its own index even when an earlier one is absent; entries 1 and 2
        // report 0xFF as -1, entry 0 and entry 3 as 0.
        for (std::size_t e = 0; e < profile.extraChannelOffsets.size(); ++e)
            if (const auto offset = profile.extraChannelOffsets[e]; offset != 0)
                settings.extraChannels[e] = decodeChannelByte (payload[offset], e == 1 || e == 2);

        settings.valid = true;
        out = std::move (settings);
        return juce::Result::ok();
    }

    // Changes one byte of the caller's payload in place, and only after every check has passed;
    // the version word and all other settings stay as they were read.
    juce::Result setTrackChannel (const DeviceProfile& profile, std::uint8_t* payload, std::size_t size,
                                  int track, int channel)
    {
        const auto check = checkSettingsPayload (profile, payload, size);

        if (check.failed())
            return check;

        // The track counts from 0 but the message from 1; widening before the + 1 keeps the
        // largest int from overflowing.
        if (track < 0 || track >= profile.channelCount)
            return juce::Result::fail (profile.name + ": track " + juce::String ((juce::int64) track + 1)
                                       + " is outside the device's channel block");

        if (channel < 1 || channel > 16)
            return juce::Result::fail ("Channel " + juce::String (channel) + " is outside 1..16");

        const auto offset = profile.channelBlockOffset + (std::uint64_t) track;

        if (offset >= (std::uint64_t) size)
            return elektronSettingsOffsetsFail (profile);

        // Channels are stored from 0, so channel 10 is written as 9, which decodeChannelByte turns
        // back into 10.
        payload[offset] = (std::uint8_t) (channel - 1);
        return juce::Result::ok();
    }

    // Bytes 0..15 become channels 1..16. 0xFF gives -1 or 0 as the caller asks, and 16..254 give
    // 0, so a result below 1 is not a channel and must not go to setTrackChannel.
    int decodeChannelByte (std::uint8_t byte, bool offIsMinusOne) noexcept
    {
        if (byte == 0xFF)
            return offIsMinusOne ? -1 : 0;

        return byte <= 15 ? byte + 1 : 0;
    }
}
