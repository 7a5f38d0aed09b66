#pragma once

#include "SelkorEngine.h"
#include "Support/CachedBinding.h"

#include <vector>

namespace selkor::test
{
    /** The steps panel's view state as the generation target and the generator panel read it. */
    struct GeneratorView
    {
        int chord = 0, rhythm = 0, deviation = 0, automation = 0;
        int focusLane = -1, chordLane = -1, rhythmLane = -1, voice = -1;
    };

    /** Binds the engine's view values to the view's numbers, on scratch nodes the caller keeps. */
    inline void showGeneratorView (SelkorEngine& engine, std::vector<juce::ValueTree>& scratch, const GeneratorView& view)
    {
        auto& cached = engine.cachedValues();
        bindCachedValue (scratch, cached.showChord, view.chord);
        bindCachedValue (scratch, cached.showRhythm, view.rhythm);
        bindCachedValue (scratch, cached.showDeviation, view.deviation);
        bindCachedValue (scratch, cached.showAutomation, view.automation);
        bindCachedValue (scratch, cached.focusLane, view.focusLane);
        bindCachedValue (scratch, cached.currentChordDeviation, view.chordLane);
        bindCachedValue (scratch, cached.currentRhythmDeviation, view.rhythmLane);
        bindCachedValue (scratch, cached.currentRhythmVoice, view.voice);
    }
}
