#include "SelkorEngine.h"

// The melodic and audition steps of a block, which sound no note: each keeps the block correct and
// silent.

void SelkorEngine::scheduleMelodicBlock (juce::MidiBuffer&, int, bool) noexcept {}
void SelkorEngine::playPendingAudition (juce::MidiBuffer&, int) noexcept {}
