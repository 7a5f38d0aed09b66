/*
 * Works out, ahead of playback, which chord coupling holds at each step of a melodic line.
 * couplingsForMelodicLine gathers the pitch map, scale settings and chord keys into one context,
 * then walks the chord sequence in step order and feeds each chord step into that context. The two
 * lines may run at different speeds, so the walk follows the melodic step count scaled by the
 * ratio of the speed factors.
 */
#include "SelkorEngine.h"
#include "SelkorProcessor.h"

#include <cmath>

namespace
{
    /** A chord step as the coupling reads it: its sounding tones, the step defining the chord and
        its "couple" choice. */
    CouplingChordStep couplingOfOfflineChord (const SelkorEngine::ChordStepOffline& chord) noexcept
    {
        CouplingChordStep step;
        step.definingStep = chord.blockStart;
        step.couple = chord.scaleMode;
        // A chord step that does not sound hands over no tones; the upper limit keeps the copy
        // below inside the tones array.
        step.toneCount = chord.sounds ? juce::jlimit (0, CouplingChordStep::maxTones, (int) chord.noteCount) : 0;

        for (int i = 0; i < step.toneCount; ++i)
            step.tones[(size_t) i] = chord.notes[(size_t) i];

        return step;
    }
}

std::vector<ChordCoupling> SelkorEngine::couplingsForMelodicLine (int count)
{
    std::vector<ChordCoupling> couplings ((size_t) juce::jmax (0, count));
    const auto chordSteps = chordSequencer.stepCount.load();

    // With nothing to couple, the caller still gets one default entry per requested step, or an
    // empty vector for a count of zero or less.
    if (couplings.empty() || chordSteps <= 0 || chordSteps > Sequencer::maxSteps || isChordMuted())
        return couplings;

    CouplingStepContext context;

    {
        // The pitch map playback uses is copied whole, so a run reads one map throughout.
        const juce::ScopedLock lock (processor.getCallbackLock());

        for (size_t pitchClass = 0; pitchClass < context.baseMap.size(); ++pitchClass)
            context.baseMap[pitchClass] = crossThread.activePitchTable[pitchClass].load();
    }

    std::array<std::int32_t, Sequencer::maxSteps> stepKeys {};

    for (int i = 0; i < chordSteps; ++i)
        stepKeys[(size_t) i] = loadCached (chordSequencer.steps[(size_t) i].values[0]);

    context.transpose = 36 - loadCached (melodicSequencer.noteTranspose);
    context.scaleSource = loadCached (melodicSequencer.scaleSource);
    context.scaleMode = loadCached (melodicSequencer.scaleMode);
    context.rootKey = loadCached (chordSequencer.rootKey);
    context.genScale = loadCached (chordSequencer.genScale);
    // The context keeps only a pointer, so stepKeys has to live as long as the context is used.
    context.stepKeys = stepKeys.data();
    context.stepKeyCount = chordSteps;
    chordLanesInUse (context.chordLanesUsed);
    beginCoupling (context);
    ChordStepOffline chord;

    const auto chordFactor = (double) getChordSpeedFactor();
    const auto melodicFactor = (double) getMelodicSpeedFactor();
    std::int64_t nextCounter = 0;

    for (size_t j = 0; j < couplings.size(); ++j)
    {
        // With a chord factor of 1 and a melodic factor of 4, melodic steps 0 to 3 read chord step
        // 0 and step 4 moves on to chord step 1.
        const auto counter = melodicFactor > 0.0 ? (std::int64_t) std::floor ((double) j * chordFactor / melodicFactor) : 0;

        // The context carries the coupling from one chord step to the next, so none may be skipped
        // or fed twice. Chords running faster pass several steps here; slower ones pass none and
        // the last result stands.
        for (; nextCounter <= counter; ++nextCounter)
        {
            chordStepOffline ((int) nextCounter, context.chordLanesUsed, chord);
            applyChordStepCoupling (context, couplingOfOfflineChord (chord));
        }

        couplings[j] = context.result;
    }

    return couplings;
}
