/*
 * Answers the lane reader's questions from tables in memory, so code that reads lanes can be
 * tested without an engine. A test calls lane() to bring a lane into existence and fills in its
 * fields, and the overrides look them up at each call. Out-of-range lanes get a neutral answer
 * instead of an access outside the tables.
 */
#pragma once

#include "Service/Patterns/LaneDefinitions.h"
#include "Service/Patterns/LaneDeviation.h"
#include "Service/Patterns/LaneReader.h"

#include <array>
#include <vector>

namespace selkor::test
{
    /** A lane reader over plain tables: each lane's settings, stored values (both banks) and
        value list are fields a test sets directly. Lanes do not exist until a test says so. */
    class FakeLaneReader final : public LaneReader
    {
    public:
        struct Lane
        {
            bool exists = false;
            bool hidden = false;
            float iterations = 1.0f, repeats = 1.0f, rotation = 0.0f, threshold = 0.0f, pulses = 0.0f;
            int quarters = 15;
            int length = 16;
            bool followsPhrase = true;
            std::array<std::array<int, 128>, 2> stored {};   // [bank][step]
            // listValue() checks its index against percentTableSize, not against this vector, so a
            // replacement list must keep that length.
            std::vector<int> values = std::vector<int> ((size_t) percentTableSize, 0);
        };

        /** The lane, marked as existing. */
        Lane& lane (int index)
        {
            // The index is not checked here, unlike in the overrides. The reference stays good for
            // the reader's life, as the array never moves its lanes.
            auto& l = lanes[(size_t) index];
            l.exists = true;
            return l;
        }

        int currentPass() const noexcept override           { return pass; }
        bool laneExists (int l) const noexcept override     { return valid (l) && lanes[(size_t) l].exists; }
        // Only lanes 0 to 10 can be hidden; the flag has no effect on a higher lane.
        bool laneHidden (int l) const noexcept override     { return valid (l) && l < 11 && lanes[(size_t) l].hidden; }
        int activeQuarters (int l) const noexcept override  { return laneExists (l) ? lanes[(size_t) l].quarters : 0; }
        // Needs only a valid index, so a lane that does not exist still reports its length; an
        // invalid index gives 1, not 0.
        int laneLength (int l) const noexcept override      { return valid (l) ? lanes[(size_t) l].length : 1; }
        float deviceSplit() const noexcept override         { return split; }
        // With noteOffset -1 and bankBNoteOffset 12, key 60 gives 59 in the first bank and 71 in
        // the second.
        int note (int key, bool bank) const noexcept override { return key + (bank ? bankBNoteOffset : 0) + noteOffset; }
        bool followsPhrase (int l) const noexcept override  { return valid (l) && lanes[(size_t) l].followsPhrase; }

        float laneParameter (int l, int kind) const noexcept override
        {
            if (! laneExists (l))
                return 0.0f;

            const auto& settings = lanes[(size_t) l];

            switch (kind)
            {
                case LaneDefinitions::iterations:  return settings.iterations;
                case LaneDefinitions::repeats:     return settings.repeats;
                case LaneDefinitions::rotation:    return settings.rotation;
                case LaneDefinitions::threshold:   return settings.threshold;
                // Other kinds read as 0. The pulses field is not served here but through pulse().
                default:                           return 0.0f;
            }
        }

        // Does not ask whether the lane exists, so values written straight into the table are
        // returned even then. Steps outside 0 to 127 give 0.
        int stepValue (int step, int l, bool bank) const noexcept override
        {
            if (! valid (l) || step < 0 || step > 127)
                return 0;

            return lanes[(size_t) l].stored[bank ? 1 : 0][(size_t) step];
        }

        int listValue (int l, int index) const noexcept override
        {
            if (! laneExists (l) || index < 0 || index >= percentTableSize)
                return 0;

            return lanes[(size_t) l].values[(size_t) index];
        }

        bool pulse (int l, int step, int count) const noexcept override
        {
            return laneExists (l) && isPulseStep (lanes[(size_t) l].pulses, step, count);
        }

        int pass = 0;
        float split = 127.0f;
        int noteOffset = 0;
        int bankBNoteOffset = 0;
        std::array<Lane, LaneDefinitions::numLanes> lanes;

    private:
        static bool valid (int l) noexcept { return l >= 0 && l < LaneDefinitions::numLanes; }
    };
}
