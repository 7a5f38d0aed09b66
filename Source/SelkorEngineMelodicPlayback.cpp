/*
 * Decides whether neighbouring melodic steps tie, by working out octave, note, device and channel
 * for both and requiring the same octave, note and channel.
 */
#include "SelkorEngine.h"

// Ties compare what the lanes say of the two steps.

bool SelkorEngine::stepTiesToNext (int step, int pass, int loopStart, int loopLength, int counter) const noexcept
{
    return stepsPlaySameNote (step, step + 1, pass, loopStart, loopLength, counter);
}

// The cheap mismatch returns first; the channels are worked out only for equal notes.
bool SelkorEngine::stepsPlaySameNote (int stepA, int stepB, int pass, int loopStart, int loopLength,
                                      int counter) const noexcept
{
    const MelodicStepContext context { pass, loopStart, std::max (1, loopLength), stepA, counter };
    const auto a = octaveAndNoteAt (context, stepA);
    const auto b = octaveAndNoteAt (context, stepB);

    if (a.octave != b.octave || a.note != b.note)
        return false;

    // Uses each step's own counter, since the context was built for stepA alone.
    const auto deviceOf = [&] (int step)
    {
        return laneValueAt (deviceLane, pass, step, loopStart, context.loopLength, nullptr, 2, nullptr, context.counterAt (step)) != 0;
    };

    const auto deviceA = deviceOf (stepA), deviceB = deviceOf (stepB);
    // Different devices still match when both resolve to the same channel.
    return melodicStepChannel (context, stepA, deviceA) == melodicStepChannel (context, stepB, deviceB);
}

// No trig-condition table feeds the overlay: it never mutes.
bool SelkorEngine::muteOverlayAt (int, bool) const noexcept
{
    return false;
}
