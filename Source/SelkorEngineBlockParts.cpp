#include "SelkorEngine.h"

// Hit kinds from the stored rows (no deviation lanes), and the melodic and audition steps of a
// block, which sound no note: each keeps the block correct and silent.

int SelkorEngine::voiceHitKind (int voice, int step, int length, int, bool& humanise, float& amount,
                                std::int64_t transportStep) const noexcept
{
    humanise = false;
    amount = 0.0f;

    // The stored rows without the deviation lanes: inside a block the pinned snapshot's step
    // cache, elsewhere the live tables under the same rules.
    const auto played = voicePlayStep (voice, transportStep >= 0 ? transportStep : step, length);
    const auto* snapshot = pinnedSnapshot();
    const auto values = rhythmStepValues (voice, played);
    const auto kind = snapshot != nullptr ? snapshot->rhythm.stepCache.hitKind (voice, played)
                                          : liveHitKind (voice, played, values);

    if (kind == RhythmStepCache::noHit)
        return kind;

    const auto setting = snapshot != nullptr ? snapshot->global.humanizeAmount : loadCached (cachedValues.humanizeAmount);
    const auto lane = juce::jlimit (0, 100, values.humanize);
    humanise = lane > 0;
    amount = (float) juce::jlimit (0, 100, setting) / 100.0f * (float) lane / 100.0f * 2.0f;

    return kind;
}

int SelkorEngine::liveHitKind (int voice, int played, const RhythmStepValues& values) const noexcept
{
    if (! RhythmStepCache::isVoice (voice))
        return RhythmStepCache::noHit;

    const auto steps = RhythmStepCache::voiceStepCount (rhythmSequencer.voices[(size_t) voice].voiceSteps.load(),
                                                        rhythmSequencer.patternLength.load());

    if (played < 0 || played >= steps)
        return RhythmStepCache::noHit;

    return RhythmStepCache::hitKindOf (values.trig != 0, values.accent != 0, values.ratchet != 0);
}

void SelkorEngine::scheduleMelodicBlock (juce::MidiBuffer&, int, bool) noexcept {}
void SelkorEngine::playPendingAudition (juce::MidiBuffer&, int) noexcept {}
