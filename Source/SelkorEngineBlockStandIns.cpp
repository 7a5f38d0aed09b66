#include "SelkorEngine.h"

// Stand-ins until the voice clocks land, and until the melodic, chord, input chord and audition
// scheduling do: the least that keeps a block correct. Nothing here sounds a note.

int SelkorEngine::voicePlayStep (int voice, std::int64_t transportStep, int length) const noexcept
{
    if (transportStep < 0)
        return -1;

    const auto steps = length > 0 ? length : getVoiceLength (voice);
    return (int) (((transportStep % steps) + steps) % steps);
}

void SelkorEngine::applyPendingPitchTable() noexcept {}
void SelkorEngine::processInputChord (juce::MidiBuffer&, int) noexcept {}
void SelkorEngine::processChordStep (std::int64_t, juce::MidiBuffer&, int, int, bool, int) noexcept {}
void SelkorEngine::scheduleMelodicBlock (juce::MidiBuffer&, int, bool) noexcept {}
void SelkorEngine::playPendingAudition (juce::MidiBuffer&, int) noexcept {}
