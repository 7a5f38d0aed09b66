#pragma once

#include <juce_core/juce_core.h>

class SelkorEngine;

/** The engine's mirror of the chord part, bound to the state tree so the audio thread can read
    it without touching the tree. For now it holds nothing but its engine. Message thread. */
class ChordSequencer
{
public:
    explicit ChordSequencer (SelkorEngine& owner);

    SelkorEngine& getEngine() const noexcept { return engine; }

private:
    SelkorEngine& engine;

    JUCE_DECLARE_NON_COPYABLE (ChordSequencer)
};
