#include "SelkorEngine.h"

// The melodic, chord, input chord and audition steps of a block, which sound no note: each keeps
// the block correct and silent.

void SelkorEngine::applyPendingPitchTable() noexcept {}
void SelkorEngine::processInputChord (juce::MidiBuffer&, int) noexcept {}
void SelkorEngine::processChordStep (std::int64_t, juce::MidiBuffer&, int, int, bool, int) noexcept {}
void SelkorEngine::scheduleMelodicBlock (juce::MidiBuffer&, int, bool) noexcept {}
void SelkorEngine::playPendingAudition (juce::MidiBuffer&, int) noexcept {}
