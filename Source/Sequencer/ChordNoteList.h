#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

/** One note event of an offline chord render, at its time in steps. */
struct ChordNoteEvent
{
    double time = 0.0;
    bool noteOn = false;
    std::int32_t note = 0;
    std::int32_t velocity = 0;
};

/** The offline chord renderer's note list: the renderer sets where it stands (time, velocity,
    end time of the notes it opens) and opens and closes notes; every open note remembers when it
    ends, so a note struck again while open is ended first and never overlaps itself. Notes
    outside 0..127 are ignored. Offline renders only: the list grows as it is built. */
class ChordNoteList
{
public:
    ChordNoteList() noexcept { openEndTimes.fill (notOpen); }

    /** Ends note at time, or at its own end time when that comes first; nothing when it is not open. */
    void closeChordNote (int note, double time);

    /** Starts note at the current time with the current velocity, open until the current end time;
        an open one is closed at the current time first. */
    void openChordNote (int note);

    /** An open note rings on until the current end time; nothing when it is not open. */
    void keepChordNote (int note) noexcept;

    bool isOpen (int note) const noexcept;

    double currentTime = 0.0;
    std::int32_t currentVelocity = 0;
    double currentEndTime = 0.0;
    std::vector<ChordNoteEvent> events;

private:
    // No real end time is minus infinity, so it marks a note that is not open.
    static constexpr double notOpen = -std::numeric_limits<double>::infinity();
    std::array<double, 128> openEndTimes {};
};
