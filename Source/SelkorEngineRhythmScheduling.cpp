/*
 * Schedules no rhythm events: the MIDI buffer is left as passed.
 */
#include "SelkorEngine.h"

void SelkorEngine::scheduleRhythmBlock (juce::MidiBuffer&, int) noexcept {}
