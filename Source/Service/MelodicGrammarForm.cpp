/*
 * Copies the matching motif bar into a repeated bar and hands out the line as a copy.
 */
#include "MelodicGrammar.h"

namespace Service::MelodicGrammar
{
void Context::applyFormLayers()
{
}

void Context::applyMicroTiming()
{
}

void Context::playMotifRepeat (int barIndex)
{
    // A repeat plays the motif bar it corresponds to.
    if (motifBars <= 0 || motif.empty())
        return;

    // With a two-bar motif of 16-step bars, bar index 5 reads from step 16.
    const auto sourceStart = (barIndex % motifBars) * stepsPerBar;

    for (int j = 0; j < barLength; ++j)
        if ((size_t) (sourceStart + j) < motif.size())
            line[(size_t) (barStart + j)] = motif[(size_t) (sourceStart + j)];
}

std::vector<NoteStep> Context::antiPatternLine() const
{
    return line;
}
}
