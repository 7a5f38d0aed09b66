#pragma once

#include <cstdint>

/** What one generate request writes: the main line of the shown sequencer view, the automation
    lanes, or one focused deviation lane. A plain record; any thread may copy it. */
struct GenerationTarget
{
    enum Kind : std::int32_t { mainLine = 0, automationLanes = 1, deviationLane = 2 };
    enum View : std::int32_t { melodicView = 0, rhythmView = 1, chordView = 2 };

    std::int32_t kind = mainLine;
    std::int32_t view = melodicView;

    /** Deviation lane only: chord lane 0..5, rhythm lane 0..3, or melodic lane 0..42. */
    std::int32_t lane = -1;

    /** Deviation lane in the rhythm view only: rhythm voice 0..20. */
    std::int32_t voice = -1;

    bool operator== (const GenerationTarget& other) const noexcept
    {
        return kind == other.kind && view == other.view && lane == other.lane && voice == other.voice;
    }

    bool operator!= (const GenerationTarget& other) const noexcept { return ! operator== (other); }
};
