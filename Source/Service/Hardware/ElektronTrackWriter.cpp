/*
 * Writes a rendered pattern into an existing pattern dump in place, leaving the bytes it has no
 * value for as they were. writeElektronPattern checks the dump's size, settles which device tracks
 * the lines and voices go to, and gathers their notes into an ElektronTrackSet. The melodic lines
 * are gathered before the voices, and the first note to take a step on a track keeps it.
 * writeElektronTrackBytes then turns the set into trig words, conditions, lengths, mute bits and
 * notes, with offsets and encodings taken from the layout. Probabilities are rolled before the
 * first byte is written, since a failed roll removes the trig from the set.
 */
#include "Service/Hardware/ElektronTrackWriter.h"

#include "Engine/Playback/MelodicLineRender.h"
#include "Service/Hardware/ConditionFold.h"
#include "Service/Hardware/DecodedPattern.h"
#include "Service/Playback/ChannelDistribution.h"
#include "SelkorEngine.h"

#include <algorithm>
#include <array>

namespace Service::Hardware
{
    namespace
    {
        constexpr int writerTicksPerStep = 24;
        constexpr int writerMelodicRollKey = 32;
        // Size of the condition buffer in writeElektronPattern and the upper limit of the cycle
        // copied into it.
        constexpr int writerMaxConditions = 128;
        // The filler for "no value" in the note, velocity, length and condition bytes. A lock
        // record made up of it alone marks the end of the records.
        constexpr std::uint8_t writerNone = 0xFF;
        constexpr const char* writerNothingToWrite = "No tracks to write (no notes found in rendered pattern)";
        constexpr const char* writerPreRollWarning = "Some steps had both a probability and a condition; on this device's "
                                                     "single slot the probability was pre-rolled (a few trigs dropped).";

        void writerWarn (juce::StringArray* warnings, const juce::String& text)
        {
            // A null list means the caller wants no warnings. A text is listed once, however many
            // steps raise it.
            if (warnings != nullptr)
                warnings->addIfNotAlreadyThere (text, false);
        }

        /** Writes that land inside the dump only, whatever offsets a layout holds. */
        struct WriterDump
        {
            // The caller's own vector: writes show there at once, and its size stays the same.
            std::vector<std::uint8_t>& bytes;

            bool holds (std::uint64_t offset, std::uint64_t width) const noexcept
            {
                // Testing the offset first keeps the subtraction from wrapping, and no sum is
                // formed that could overflow. In 100 bytes, offset 98 with width 4 fails because 4
                // > 2.
                return offset <= bytes.size() && width <= bytes.size() - offset;
            }

            // -1 lies outside the byte range, so callers can tell a place outside the dump from a
            // stored 0.
            int get (std::uint64_t offset) const noexcept { return holds (offset, 1) ? bytes[(size_t) offset] : -1; }

            void set (std::uint64_t offset, int value) noexcept
            {
                if (holds (offset, 1))
                    bytes[(size_t) offset] = (std::uint8_t) (value & 0xFF);
            }

            void setBigEndian (std::uint64_t offset, std::uint32_t value, int width) noexcept
            {
                // The highest byte goes first: 0x1234 with width 2 stores 12, 34. The bounds are
                // tested byte by byte, so a value across the end of the dump is stored in part.
                for (int i = 0; i < width; ++i)
                    set (offset + (std::uint64_t) i, (int) (value >> (8 * (width - 1 - i))));
            }

            // Bit 0 is the most significant bit of the byte at offset.
            void setBits (std::uint64_t offset, std::uint64_t firstBit, int width, std::uint32_t value) noexcept
            {
                // The value's highest bit goes first, and fields may straddle bytes. With 14-bit
                // fields, field 1 starts at bit 14: the two low bits of byte 1, all of byte 2 and
                // the four high bits of byte 3.
                for (int b = 0; b < width; ++b)
                {
                    const auto bit = firstBit + (std::uint64_t) b;
                    const auto at = offset + bit / 8;
                    const auto mask = 1 << (7 - (int) (bit % 8));
                    const auto on = ((value >> (width - 1 - b)) & 1u) != 0;
                    setBit (at, mask, on);
                }
            }

            void setBit (std::uint64_t offset, int mask, bool on) noexcept
            {
                // Reads the byte back so that the bits outside the mask survive; fields that share
                // a byte rely on this.
                if (const auto old = get (offset); old >= 0)
                    set (offset, on ? (old | mask) : (old & ~mask));
            }

            void fill (std::uint64_t offset, std::uint64_t count, std::uint8_t value) noexcept
            {
                for (std::uint64_t i = 0; i < count; ++i)
                    set (offset + i, value);
            }
        };

        std::uint64_t writerTrackStart (const DeviceProfile& layout, int track) noexcept
        {
            // Widened to 64 bits before multiplying, so a large stride cannot overflow an int. The
            // track must not be negative.
            return layout.firstTrackOffset + (std::uint64_t) track * layout.trackStride;
        }

        int writerNoteByte (int note, int transpose) noexcept
        {
            // The test comes before transposing, so an absent note (-1) stays absent even with a
            // positive transpose. Real notes stop at the ends: 120 with +12 gives 127, not 132.
            return note < 0 ? writerNone : std::clamp (note + transpose, 0, 127);
        }

        int writerVelocityByte (int velocity) noexcept
        {
            return velocity >= 1 && velocity <= 127 ? velocity : writerNone;
        }

        // Settles the chances that the device's condition slot cannot hold beside a condition, by
        // rolling them once for the whole pattern. It changes the set itself, so it has to run
        // before the writers, which look at the gates to decide what to store.
        void writerFoldAndPreRoll (const DeviceProfile& layout, ElektronTrackSet& set, int steps, std::uint32_t seed,
                                   juce::StringArray* warnings)
        {
            for (auto& [number, track] : set.tracks)
            {
                for (int i = 0; i < steps; ++i)
                {
                    if (! track.gates[(size_t) i])
                        continue;

                    const auto fold = foldCondition (layout.conditionDialect, track.conditions[(size_t) i]);

                    for (const auto& text : fold.warnings)
                        writerWarn (warnings, juce::String (text));

                    // At 100 there is nothing left to roll, and the trig stays with its condition.
                    if (fold.slotProbability >= 100)
                        continue;

                    // The roll key is the voice number for rhythm notes and one shared value for
                    // melodic notes, so two voices on the same step roll with different keys.
                    const auto key = Utility::Trig::conditionKey ((std::uint32_t) i, track.rollKeys[(size_t) i]);

                    if (! Utility::Trig::passesChance (seed, key, fold.slotProbability))
                    {
                        // With the gate cleared the later writers treat the step as empty: off
                        // word, no condition, no note.
                        track.gates[(size_t) i] = false;
                        track.conditions[(size_t) i] = {};
                        writerWarn (warnings, writerPreRollWarning);
                    }
                }
            }
        }

        // Rewrites the trig words of the whole track, not just the steps in use, so trigs left
        // from the dump's earlier pattern do not remain past the new length.
        void writerTrigWords (WriterDump& dump, const DeviceProfile& layout, const ElektronTrack& track, int steps)
        {
            const auto start = writerTrackStart (layout, track.track);

            for (int i = 0; i < layout.stepsPerTrack; ++i)
            {
                const auto odd = (i & 1) != 0;
                // Steps count from 0, so the second step is the first odd one. An odd word of 0
                // means that odd steps use the same word as even ones.
                const auto on = odd && layout.trigOnWordOdd != 0 ? layout.trigOnWordOdd : layout.trigOnWord;
                const auto off = odd && layout.trigOffWordOdd != 0 ? layout.trigOffWordOdd : layout.trigOffWord;
                const auto inside = i < steps;
                const auto word = (std::uint32_t) (track.gates[(size_t) i] ? on : off);

                // Steps past the length get a blank word: all zero bits in the 14-bit packing, all
                // ones in the 32-bit and 16-bit forms. The packing has no gaps, so four steps fill
                // seven bytes and step 4 starts at byte 7.
                if (layout.trigEncoding == 2)
                    dump.setBits (start, (std::uint64_t) i * 14, 14, inside ? word : 0u);
                else if (layout.trigEncoding == 1)
                    dump.setBigEndian (start + (std::uint64_t) i * 4, inside ? word : 0xffffffffu, 4);
                else
                    dump.setBigEndian (start + (std::uint64_t) i * 2, inside ? word : 0xffffu, 2);
            }
        }

        // Stores the conditions in one of three forms; with another conditionStorage value it
        // writes nothing. Conditions are folded again here rather than kept from the pre-roll,
        // which leaves the conditions of surviving trigs unchanged.
        void writerConditions (WriterDump& dump, const DeviceProfile& layout, const ElektronTrack& track, int steps)
        {
            const auto start = writerTrackStart (layout, track.track);
            const auto count = (std::uint64_t) layout.stepsPerTrack;
            const auto foldAt = [&] (int i) { return foldCondition (layout.conditionDialect, track.conditions[(size_t) i]); };

            if (layout.conditionStorage == 1)
            {
                // Clearing first lets the loop below store just the values that exist; steps
                // without a trig and negative values keep the filler.
                for (const auto offset : layout.conditionArrayOffsets)
                    dump.fill (start + offset, count, writerNone);

                for (int i = 0; i < steps; ++i)
                {
                    if (! track.gates[(size_t) i])
                        continue;

                    const auto fold = foldAt (i);
                    const std::array<int, 3> values { fold.code, fold.fill, fold.probability };

                    for (size_t a = 0; a < values.size(); ++a)
                        if (values[a] >= 0)
                            dump.set (start + layout.conditionArrayOffsets[a] + (std::uint64_t) i, values[a]);
                }
            }
            else if (layout.conditionStorage == 2)
            {
                dump.fill (start + layout.conditionArrayOffsets[0], count, writerNone);

                for (int i = 0; i < steps; ++i)
                    if (track.gates[(size_t) i])
                        dump.set (start + layout.conditionArrayOffsets[0] + (std::uint64_t) i, foldAt (i).slotCode);
            }
            else if (layout.conditionStorage == 3)
            {
                // The six-bit code is spread over the top bits of three byte arrays, and a fourth
                // flags that there is none. Code 37 (100101) sets 0x80 in array 1 and 0x80 and
                // 0x20 in array 3, and clears the other code bits.
                const auto& arrays = layout.conditionBitOffsets;

                // Runs over all the steps, since this form has no fill beforehand: an unused step
                // gets code 63, all bits set, and the flag.
                for (int i = 0; i < layout.stepsPerTrack; ++i)
                {
                    auto code = 63;
                    auto none = true;

                    if (i < steps && track.gates[(size_t) i])
                        if (const auto fold = foldAt (i); fold.slotUsed)
                        {
                            code = fold.slotCode & 63;
                            none = false;
                        }

                    const auto at = [&] (size_t a) { return start + arrays[a] + (std::uint64_t) i; };
                    const auto bit = [code] (int b) { return ((code >> b) & 1) != 0; };
                    dump.setBit (at (0), 0x80, none);
                    dump.setBit (at (1), 0x80, bit (5));
                    dump.setBit (at (1), 0x40, bit (4));
                    dump.setBit (at (2), 0x80, bit (3));
                    dump.setBit (at (3), 0x80, bit (2));
                    dump.setBit (at (3), 0x40, bit (1));
                    dump.setBit (at (3), 0x20, bit (0));
                }
            }
        }

        void writerLengths (WriterDump& dump, const DeviceProfile& layout, const ElektronTrackSet& set, int steps)
        {
            // An offset of 0 means the layout has no such mode byte. One that lies outside the
            // dump reads as -1 and counts as the shared length.
            const auto perTrack = layout.trackLengthModeOffset != 0 && dump.get (layout.trackLengthModeOffset) > 0;

            if (perTrack)
            {
                // With lengths per track, the tracks outside the set keep their own.
                for (const auto& [number, track] : set.tracks)
                    dump.set (writerTrackStart (layout, number) + layout.trackLengthOffset, steps);

                return;
            }

            // With a shared length all the device's tracks must agree, so those outside the set
            // are changed as well, followed by the pattern length.
            for (int t = 0; t < layout.trackCount; ++t)
                dump.set (writerTrackStart (layout, t) + layout.trackLengthOffset, steps);

            if (layout.patternLengthOffset != 0)
                dump.setBigEndian (layout.patternLengthOffset, (std::uint32_t) steps, layout.patternLengthWidth == 2 ? 2 : 1);
        }

        void writerMuteMask (WriterDump& dump, const DeviceProfile& layout, const ElektronTrackSet& set)
        {
            // Both bytes must be there, because a -1 from get would turn into a mask of ones.
            if (layout.muteMaskOffset == 0 || ! dump.holds (layout.muteMaskOffset, 2))
                return;

            auto mask = (dump.get (layout.muteMaskOffset) << 8) | dump.get (layout.muteMaskOffset + 1);

            // Bit t stands for track t, set when silent: track 3 is 0x0008, in the second byte.
            // Tracks without an entry keep their bit, and the range test keeps the shift inside
            // the 16-bit mask.
            for (const auto& [track, silent] : set.silentTracks)
                if (track >= 0 && track < 16)
                    mask = silent ? (mask | (1 << track)) : (mask & ~(1 << track));

            dump.setBigEndian (layout.muteMaskOffset, (std::uint32_t) mask, 2);
        }

        // Fills the per-step note, velocity and length arrays. It takes the gates without
        // comparing them with the pattern length, so the set must have been gathered for the same
        // number of steps.
        void writerNoteArrays (WriterDump& dump, const DeviceProfile& layout, const ElektronTrack& track, int transpose)
        {
            const auto start = writerTrackStart (layout, track.track);
            const auto mask = layout.noteMask == 0 ? 0xFF : (int) layout.noteMask;
            const auto count = (std::uint64_t) layout.stepsPerTrack;

            // Sets the note bits to "none" on all steps and leaves the bits outside the mask,
            // which may belong to conditions.
            for (std::uint64_t i = 0; i < count; ++i)
                if (const auto old = dump.get (start + layout.noteArrayOffset + i); old >= 0)
                    dump.set (start + layout.noteArrayOffset + i, old | mask);

            dump.fill (start + layout.velocityArrayOffset, count, writerNone);
            dump.fill (start + layout.lengthArrayOffset, count, writerNone);

            for (int i = 0; i < layout.stepsPerTrack; ++i)
            {
                if (! track.gates[(size_t) i])
                    continue;

                const auto at = start + layout.noteArrayOffset + (std::uint64_t) i;

                // With mask 0x7F and a byte reset from 0x80 to 0xFF, note 60 gives 0x80 | 0x3C =
                // 0xBC: the top bit is kept and the note replaced.
                if (const auto old = dump.get (at); old >= 0)
                    dump.set (at, (old & ~mask) | (writerNoteByte (track.notes[(size_t) i], transpose) & mask));

                dump.set (start + layout.velocityArrayOffset + (std::uint64_t) i, writerVelocityByte (track.velocities[(size_t) i]));
                dump.set (start + layout.lengthArrayOffset + (std::uint64_t) i, elektronLengthByte (track.lengths[(size_t) i]));
            }
        }

        // Rebuilds the lock area for layouts that keep notes as records: the records worth keeping
        // are collected, the new notes are added behind them, and the area is written back without
        // gaps. As in writerNoteArrays, gates past the pattern length must already be clear.
        void writerLockRecords (WriterDump& dump, const DeviceProfile& layout, const ElektronTrackSet& set, int transpose)
        {
            const std::uint64_t recordSize = layout.noteStorage == 0 ? 24 : 6;
            const auto begin = layout.lockAreaBegin;
            const auto end = std::min<std::uint64_t> (layout.lockAreaEnd, dump.bytes.size());

            // The end was cut to the dump's size, so the raw reads and the copy below stay inside
            // it. An area with no room for one record is left alone.
            if (begin >= end || end - begin < recordSize)
                return;

            // Whole records only: 100 bytes hold four of 24, and the last 4 bytes end up as
            // filler.
            const auto capacity = (end - begin) / recordSize;
            std::vector<std::uint8_t> records;
            records.reserve ((size_t) (capacity * recordSize));

            for (auto at = begin; at + recordSize <= end; at += recordSize)
            {
                const auto* record = dump.bytes.data() + at;

                // The first blank record ends the list; whatever lies behind it is not carried
                // over.
                if (std::all_of (record, record + recordSize, [] (std::uint8_t b) { return b == writerNone; }))
                    break;

                const auto trackByte = (int) record[0], stepByte = (int) record[1];
                const auto stepHeld = stepByte < layout.stepsPerTrack;
                const auto written = set.tracks.count (trackByte) != 0;
                const auto beyond = recordSize == 6 && trackByte >= layout.trackCount;

                // Drops the old records of the tracks being rewritten, and 6-byte records whose
                // track byte names no track. A record whose step byte is outside the track is kept
                // whatever its track byte says.
                if (stepHeld && (written || beyond))
                    continue;

                records.insert (records.end(), record, record + recordSize);
            }

            for (const auto& [number, track] : set.tracks)
            {
                for (int i = 0; i < layout.stepsPerTrack; ++i)
                {
                    if (! track.gates[(size_t) i])
                        continue;

                    // Kept records come first, and new ones are added only while they fit. Once
                    // the area is full this test fails for the remaining tracks too, so the copy
                    // at the end cannot run past the area.
                    if (records.size() + recordSize > (size_t) (capacity * recordSize))
                        break;

                    const auto note = writerNoteByte (track.notes[(size_t) i], transpose);
                    const auto velocity = writerVelocityByte (track.velocities[(size_t) i]);
                    const auto length = elektronLengthByte (track.lengths[(size_t) i]);

                    if (recordSize == 6)
                    {
                        // The last byte goes with the length: filler when there is none, otherwise
                        // 0.
                        const std::uint8_t record[] = { (std::uint8_t) number, (std::uint8_t) i, (std::uint8_t) note,
                                                        (std::uint8_t) velocity, (std::uint8_t) length,
                                                        (std::uint8_t) (length == writerNone ? writerNone : 0) };
                        records.insert (records.end(), std::begin (record), std::end (record));
                    }
                    else
                    {
                        // A 24-byte record is four parts of six bytes. The note goes into the
                        // first and the others hold the filler in its place, while velocity and
                        // length are repeated in all four.
                        for (int group = 0; group < 4; ++group)
                        {
                            const std::uint8_t part[] = { (std::uint8_t) number, (std::uint8_t) i,
                                                          (std::uint8_t) (group == 0 ? note : writerNone),
                                                          (std::uint8_t) velocity, (std::uint8_t) length, 0 };
                            records.insert (records.end(), std::begin (part), std::end (part));
                        }
                    }
                }
            }

            // Filling before copying leaves blank records behind the last one, which is what ends
            // the list when the area is read again.
            dump.fill (begin, end - begin, writerNone);
            std::copy (records.begin(), records.end(), dump.bytes.begin() + (std::ptrdiff_t) begin);
        }

        ElektronLinePlacement writerPlacement (const TrackMap& map, const char* key, int baseChannel)
        {
            ElektronLinePlacement placement;
            // -1 marks a line the map does not place; the gathering then skips its notes. The
            // width, the number of neighbouring tracks the line may use, sits under the same key
            // with ":w" and is at least 1.
            placement.track = trackMapValue (map, key, -1);
            placement.width = juce::jmax (1, trackMapValue (map, juce::String (key) + ":w", 1));
            placement.baseChannel = baseChannel;
            return placement;
        }

        /** The line's own spread, narrowed to its width when it spreads wider; -1 keeps it. */
        int writerRenderCode (int code, int width) noexcept
        {
            return code > 0 && passCycleLength (code) > width ? clampPassCycle (code, width) : -1;
        }
    }

    //==============================================================================
    ElektronTrack* ElektronTrackSet::trackFor (const DeviceProfile& layout, int track)
    {
        // An unplaced voice or line arrives here as -1 and gets null, as does a track past the
        // device's last; both gatherers then skip it.
        if (track < 0 || track >= layout.trackCount)
            return nullptr;

        // Creates the record on first use and afterwards returns the same one, which lets several
        // voices and lines meet on a track and see each other's gates.
        auto [it, made] = tracks.try_emplace (track);

        if (made)
        {
            // The arrays cover all the device's steps whatever the pattern length, so the writers
            // can index them up to stepsPerTrack. A note or velocity of -1 is stored as "none".
            const auto steps = (size_t) juce::jmax (0, layout.stepsPerTrack);
            auto& record = it->second;
            record.track = track;
            record.gates.assign (steps, false);
            record.notes.assign (steps, -1);
            record.velocities.assign (steps, -1);
            record.lengths.assign (steps, 0.0);
            record.conditions.assign (steps, {});
            record.rollKeys.assign (steps, writerMelodicRollKey);
        }

        return &it->second;
    }

    int elektronLengthByte (double ticks) noexcept
    {
        // A length without a code is stored as the filler instead of a negative number cut to a
        // byte.
        const auto code = lengthCodeFromTicks (ticks);
        return code < 0 ? writerNone : code;
    }

    // Sorts the rendered note-ons onto device tracks by step, line and channel. A line with a
    // width of 2 or more is spread over neighbouring tracks by the channel its notes were rendered
    // on.
    void gatherElektronMelodicNotes (ElektronTrackSet& set, const DeviceProfile& layout, const RenderedMelodicLine& line,
                                     int steps, const ElektronLinePlacement& lineA, const ElektronLinePlacement& lineB,
                                     const Utility::Trig::TrigCondition* conditions, int conditionCount)
    {
        if (lineA.track < 0 && lineB.track < 0)
            return;

        for (const auto* event : line.events)
        {
            const auto& message = event->message;

            if (! message.isNoteOn())
                continue;

            // The fraction is cut off, so a note that starts late within a step still belongs to
            // it: tick 60 is step 2.
            const auto step = (int) (message.getTimeStamp() / writerTicksPerStep);

            if (step < 0 || step >= steps)
                continue;

            // Steps beyond the end of the lineB flags count as line A.
            const auto onB = step < (int) line.lineB.size() && line.lineB[(size_t) step];
            const auto& placement = onB ? lineB : lineA;

            if (placement.track < 0)
                continue;

            auto offset = 0;

            // The double modulo wraps channels round 16 without going negative: base 15 and
            // channel 2 give -13, then 3. The result stops at the last track of the width, so with
            // a width of 3 that note goes to offset 2.
            if (placement.width >= 2)
                offset = juce::jmin (((message.getChannel() - placement.baseChannel) % 16 + 16) % 16, placement.width - 1);

            auto* track = set.trackFor (layout, placement.track + offset);

            // A track holds one note per step, so further notes of a chord that land on the same
            // track are dropped.
            if (track == nullptr || step >= (int) track->gates.size() || track->gates[(size_t) step])
                continue;

            const auto i = (size_t) step;
            track->gates[i] = true;
            track->notes[i] = message.getNoteNumber();
            track->velocities[i] = (int) message.getVelocity();
            track->rollKeys[i] = writerMelodicRollKey;

            // Conditions repeat with their own cycle, shifted by the line's offset. A negative sum
            // wraps from the end: step 1 with offset -3 in a cycle of 16 reads entry 14.
            if (conditions != nullptr && conditionCount > 0)
                track->conditions[i] = conditions[(size_t) (((step + line.stepOffset) % conditionCount + conditionCount) % conditionCount)];

            // A note without a note-off keeps the length 0 from trackFor.
            if (event->noteOffObject != nullptr)
                track->lengths[i] = event->noteOffObject->message.getTimeStamp() - message.getTimeStamp();
        }
    }

    void gatherElektronVoiceSteps (ElektronTrackSet& set, const DeviceProfile& layout,
                                   const std::vector<RenderedVoice>& voices, int steps, const TrackMap& map)
    {
        for (const auto& voice : voices)
        {
            // A mapped voice gets its record even when it has no gates, so its device track is
            // written empty instead of keeping old trigs.
            auto* track = set.trackFor (layout, trackMapValue (map, "rhythm:" + juce::String (voice.voice), -1));

            if (track == nullptr)
                continue;

            // emplace keeps an existing entry, so the first voice mapped to a track decides its
            // mute bit.
            set.silentTracks.emplace (track->track, voice.deviceMuted);
            const auto count = std::min ({ layout.stepsPerTrack, steps, (int) voice.gates.size() });

            for (int i = 0; i < count; ++i)
            {
                const auto s = (size_t) i;

                // A step already taken, by a melodic note or an earlier voice, is not overwritten.
                if (! voice.gates[s] || track->gates[s])
                    continue;

                track->gates[s] = true;
                // The per-step arrays may be shorter than the gates. A missing note falls back to
                // the voice's own, and a missing velocity becomes 1 through the clamp, because 0
                // would be stored as "none".
                track->notes[s] = std::clamp (s < voice.notes.size() ? voice.notes[s] : voice.note, 0, 127);
                track->velocities[s] = std::clamp (s < voice.velocities.size() ? voice.velocities[s] : 0, 1, 127);
                track->conditions[s] = s < voice.conditions.size() ? voice.conditions[s] : Utility::Trig::TrigCondition {};
                track->rollKeys[s] = voice.voice;
                track->lengths[s] = s < voice.lengths.size() ? voice.lengths[s] : 0.0;
            }
        }
    }

    // Writes a gathered set into the dump. The set is changed by the pre-roll, so a caller should
    // not expect its gates back as they were.
    void writeElektronTrackBytes (std::vector<std::uint8_t>& dump, const DeviceProfile& layout, ElektronTrackSet& set,
                                  int steps, int transpose, std::uint32_t seed, juce::StringArray* warnings)
    {
        // The gate arrays hold stepsPerTrack entries, and the writers index them up to this limit.
        steps = juce::jlimit (1, juce::jmax (1, layout.stepsPerTrack), steps);
        WriterDump bytes { dump };

        // Without condition storage nothing is folded or rolled, and all the gates stand.
        if (layout.conditionStorage != 0)
            writerFoldAndPreRoll (layout, set, steps, seed, warnings);

        // Condition storage 3 may share its bytes with the note array: conditions go first and
        // the note write keeps the bits outside the note mask.
        for (const auto& [number, track] : set.tracks)
        {
            writerTrigWords (bytes, layout, track, steps);
            writerConditions (bytes, layout, track, steps);
        }

        writerLengths (bytes, layout, set, steps);
        writerMuteMask (bytes, layout, set);

        // Storage 2 has an array byte per step. The other forms use the lock area, with 24-byte
        // records for storage 0 and 6-byte ones otherwise.
        if (layout.noteStorage == 2)
        {
            for (const auto& [number, track] : set.tracks)
                writerNoteArrays (bytes, layout, track, transpose);
        }
        else
        {
            writerLockRecords (bytes, layout, set, transpose);
        }
    }

    // Both failures return before the first write, so the dump is then unchanged.
    bool writeElektronPattern (std::vector<std::uint8_t>& dump, const DeviceProfile& layout,
                               const PatternExporter::ExportOptions& options, SelkorEngine& engine, juce::String& error,
                               juce::StringArray* warnings)
    {
        // The offsets in the layout hold for this exact size.
        if ((std::uint64_t) dump.size() != layout.patternSize)
        {
            error = "Unexpected pattern size " + juce::String ((juce::uint64) dump.size()) + " B (expected "
                    + juce::String ((juce::uint64) layout.patternSize) + " B)";
            return false;
        }

        // Limited as in writeElektronTrackBytes, so the notes are gathered for the same number of
        // steps that is later written.
        const auto steps = juce::jlimit (1, juce::jmax (1, layout.stepsPerTrack), options.steps);
        auto mapOptions = options;

        if (mapOptions.profile == nullptr)
            mapOptions.profile = &layout;

        // A map from the caller replaces the default one entirely; keys it lacks are not filled
        // in.
        const auto map = options.trackMap.empty() ? defaultTrackMap (engine, mapOptions) : options.trackMap;
        const auto lineA = writerPlacement (map, "melodicA", engine.deviceChannel (false));
        const auto lineB = writerPlacement (map, "melodicB", engine.deviceChannel (true));
        ElektronTrackSet set;

        if (lineA.track >= 0 || lineB.track >= 0)
        {
            const auto line = renderMelodicLine (engine, writerRenderCode (engine.deviceDistributeMode (false), lineA.width),
                                                 writerRenderCode (engine.deviceDistributeMode (true), lineB.width), steps);
            std::array<Utility::Trig::TrigCondition, writerMaxConditions> conditions {};
            // At least 1, because the gathering takes a remainder by it, and at most what the
            // buffer holds.
            const auto count = juce::jlimit (1, writerMaxConditions, line.patternSteps);
            engine.copyStepConditions (conditions.data(), count);
            gatherElektronMelodicNotes (set, layout, line, steps, lineA, lineB, conditions.data(), count);
        }

        // Runs after the melodic lines, which gives them precedence on shared steps.
        gatherElektronVoiceSteps (set, layout, renderVoices (engine, engine.rhythmTree(), steps, layout.muteMaskOffset != 0),
                                  steps, map);

        if (set.tracks.empty())
        {
            error = writerNothingToWrite;
            return false;
        }

        // The transpose is applied as the bytes are written, so it moves rhythm notes as well as
        // melodic ones.
        writeElektronTrackBytes (dump, layout, set, steps, options.transpose, engine.getTrigConditionSeed(), warnings);
        return true;
    }
}
