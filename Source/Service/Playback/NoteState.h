#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace Service
{
    /** Playback state of one MIDI channel and note: when its note-off is due, whether its note-on
        reached a MIDI buffer, and a pending second strike. A free entry has every field -1 and the
        flag clear; a note is sounding while dueOffset is 0 or more. Offsets are samples counted
        from the start of the block being processed. Audio thread. */
    struct NoteState
    {
        std::int32_t onsetOffset = -1;     // where the note-on was placed in its block
        std::int32_t dueOffset = -1;       // pending note-off; below 0 when not sounding
        std::int32_t velocity = -1;        // 1 to 127, reused by a second strike
        std::int32_t source = -1;          // 0 melodic device A, 1 device B, 2 a rhythm voice, 3 the chord part
        std::int32_t retriggerOffset = -1; // pending second strike; -1 when none
        std::int32_t channel = -1;         // logical channel 1 to 16 of the step, before routing
        std::uint8_t sentToBuffer = 0;     // the note-on was written, so the note-off must be too

        bool isSounding() const noexcept { return dueOffset >= 0; }
        /** Ends the note's timing: the entry no longer sounds and no second strike waits. The
            channel and the buffer flag stay, as the last note left them. */
        void clearTiming() noexcept
        {
            onsetOffset = dueOffset = velocity = source = retriggerOffset = -1;
        }

        /** Takes a new note-on: sounding from onset until due, with no second strike waiting. */
        void beginNote (std::int32_t onset, std::int32_t due, std::int32_t noteVelocity, std::int32_t noteSource,
                        std::int32_t sourceChannel, bool sent) noexcept
        {
            onsetOffset = onset;
            dueOffset = due;
            velocity = noteVelocity;
            source = noteSource;
            retriggerOffset = -1;
            channel = sourceChannel;
            sentToBuffer = sent ? 1 : 0;
        }

        /** The chord part's way of ending a note that leaves the chord: the walk writes its
            note-off at offset (never later than it was due) and no second strike follows. */
        void endAt (std::int32_t offset) noexcept
        {
            if (! isSounding())
                return;

            dueOffset = std::min (dueOffset, std::max (offset, (std::int32_t) 0));
            retriggerOffset = -1;
        }

        bool isFree() const noexcept
        {
            return onsetOffset == -1 && dueOffset == -1 && velocity == -1 && source == -1
                && retriggerOffset == -1 && channel == -1 && sentToBuffer == 0;
        }
    };

    /** One output's notes: [channel - 1][note]. Every write reaches an entry through the
        writable row access, which marks the row; the block's release walk clears the mark of a
        row it leaves with nothing to count down, and passes unmarked rows by, so a block in
        which nothing sounds does not visit 2048 entries. Audio thread. */
    class NoteStateTable
    {
    public:
        using Row = std::array<NoteState, 128>;
        static constexpr int numRows = 16;
        static constexpr int numEntries = numRows * 128;

        Row& operator[] (size_t row) noexcept
        {
            marks |= (std::uint16_t) (1u << row);
            return rows[row];
        }

        const Row& operator[] (size_t row) const noexcept { return rows[row]; }

        Row* begin() noexcept { marks = allRows; return rows.data(); }
        Row* end() noexcept { return rows.data() + numRows; }
        const Row* begin() const noexcept { return rows.data(); }
        const Row* end() const noexcept { return rows.data() + numRows; }

        /** Whether a writer may have reached the row since the release walk last left it idle. */
        bool isMarked (size_t row) const noexcept { return (marks & (1u << row)) != 0; }

        /** The release walk's access: the row's entries without marking it, and the mark
            taken away once the walk left every entry with nothing to count down. */
        Row& rowForRelease (size_t row) noexcept { return rows[row]; }
        void clearMark (size_t row) noexcept { marks = (std::uint16_t) (marks & ~(1u << row)); }

    private:
        static constexpr std::uint16_t allRows = 0xffff;

        std::array<Row, numRows> rows {};
        std::uint16_t marks = 0;
    };
}
