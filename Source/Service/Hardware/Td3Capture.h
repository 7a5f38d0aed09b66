#pragma once

#include "Service/Hardware/Td3NoteList.h"

/** Capturing what a TD-3 plays: the step length of notes heard from it, the notes on the step
    grid, the period of a heard phrase and the stored patterns that hold it. Pure functions; any
    thread. */
namespace Service::Td3
{
    /** A note heard from the device; time and duration in one unit, that of the step duration. */
    struct Td3HeardNote
    {
        double time = 0.0;
        std::int32_t note = 0;
        std::int32_t velocity = 0;
        double duration = 0.0;
    };

    /** The step length the notes suggest: the mean of the gaps between consecutive notes that lie
        within 1.2 x the smallest, counting only gaps above 20; 0 without such gaps. */
    double estimateStepDuration (const std::vector<Td3HeardNote>& heard);

    /** The heard notes on the step grid: step from the time less the offset, a duration close to
        a whole number of steps as that many steps with a slide, any other rounded up; an accent
        from velocity 96. Empty when the step duration is not above 0. */
    std::vector<Td3NoteEvent> quantizeHeardNotes (const std::vector<Td3HeardNote>& heard, double stepDuration,
                                                  double timeOffset);

    /** The shortest period (1..16, at most half the phrase) after which the phrase repeats; 0 when
        none fits. */
    int phrasePeriod (const std::vector<Td3NoteEvent>& events);

    /** One entry per step (count 1..16) from events placed relative to the first one; empty for
        another count or no events. */
    std::vector<Td3Note> stepsFromEvents (const std::vector<Td3NoteEvent>& events, int count);

    /** The indices of the present patterns that hold the phrase at some rotation of their steps. */
    std::vector<int> findPatternsHoldingPhrase (const std::vector<Td3NoteEvent>& phrase,
                                                const std::vector<std::optional<Pattern>>& patterns);
}
