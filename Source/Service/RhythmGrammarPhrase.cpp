/*
 * Repeats the first bar of each track over the rest of the pattern, while applyPhraseBudget
 * changes nothing.
 */
#include "RhythmGrammar.h"

namespace Service::RhythmGrammar
{
void copyFirstBar (std::vector<RoleTrack>& tracks, const BarShape& shape)
{
    const auto barSteps = juce::jlimit (0, RoleTrack::maximumSteps, shape.barSteps);
    const auto steps = juce::jlimit (0, RoleTrack::maximumSteps, shape.steps);

    if (barSteps <= 0)
        return;

    for (auto& track : tracks)
    {
        for (int i = barSteps; i < steps; ++i)
        {
            // With 16 steps to the bar, step 35 copies step 3. The source is always in the first
            // bar, which this loop never writes.
            const auto from = (size_t) (i % barSteps);
            const auto to = (size_t) i;
            track.hit[to] = track.hit[from];
            track.velocity[to] = track.velocity[from];
            track.probability[to] = track.probability[from];
            track.accent[to] = track.accent[from];
            track.ratchet[to] = track.ratchet[from];
            track.noteName[to] = track.noteName[from];
            track.noteOffset[to] = track.noteOffset[from];
            // Fill marks are not copied, so the repeated bars start without them.
            track.fillMark[to] = 0;
        }
    }
}

void Context::applyPhraseBudget (const BarShape&)
{
}
}
