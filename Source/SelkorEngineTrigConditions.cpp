/*
 * Works out, for one pass of the melodic pattern, which steps the trig conditions mute. Step
 * records come from the pinned snapshot or, without one, from the cached live values; the
 * evaluation leaves one byte per step in an atomic table, which muteOverlayAt reads. One table
 * serves playback and another the editor, and both evaluations share the fill flag and the
 * previous pass's result. updateMelodicPreviousPass has to run before the tables are filled for a
 * new pass, or they are evaluated against an older result.
 */
#include "SelkorEngine.h"

#include <algorithm>

namespace
{
    // The melodic line's salt in the step hash; rhythm voices use their numbers 0..20.
    constexpr std::int32_t melodicTrigLaneId = 32;

    using MelodicTrigRecords = std::array<Utility::Trig::TrigCondition, MelodicSequencer::maxSteps>;
    using MelodicTrigResults = std::array<std::uint8_t, MelodicSequencer::maxSteps>;

    // Entries from count on are written as 0, so after a pattern shrinks from 32 steps to 16,
    // steps 16 to 31 keep no old result and muteOverlayAt returns false for them.
    void storeMelodicTrigTable (std::array<std::atomic<std::uint8_t>, 128>& table, const MelodicTrigResults& results,
                                int count) noexcept
    {
        for (int i = 0; i < (int) table.size(); ++i)
            table[(size_t) i].store (i < count ? results[(size_t) i] : 0);
    }

    void clearMelodicTrigTable (std::array<std::atomic<std::uint8_t>, 128>& table) noexcept
    {
        for (auto& entry : table)
            entry.store (0);
    }

    /** One pass of the melodic line's conditions, from the step records the engine hands over,
        into table. */
    void fillMelodicTrigTable (const SelkorEngine& engine, std::array<std::atomic<std::uint8_t>, 128>& table,
                               int length, std::int64_t absoluteStep, std::uint32_t seed, bool lastPass) noexcept
    {
        const auto count = std::min (length, MelodicSequencer::maxSteps);
        MelodicTrigRecords records;
        MelodicTrigResults results {};
        engine.copyStepConditions (records.data(), count);

        const auto& state = engine.melodicConditions;
        // Length must be above 0 because it divides the step counter; both callers check that.
        // With length 16, absolute step 35 falls in pass 2. The pass follows the full length even
        // where count was cut to maxSteps.
        Utility::Trig::evaluateTrigConditions (records.data(), count, seed, (std::int32_t) (absoluteStep / length),
                                               melodicTrigLaneId, state.fill.load(), state.previousPassResult.load(),
                                               results.data(), nullptr, false, nullptr, lastPass);
        storeMelodicTrigTable (table, results, count);
    }
}

//==============================================================================
std::uint32_t SelkorEngine::getTrigConditionSeed() const noexcept
{
    if (const auto* snapshot = pinnedSnapshot())
        return (std::uint32_t) snapshot->global.trigSeed;

    return (std::uint32_t) loadCached (cachedValues.trigSeed);
}

void SelkorEngine::copyStepConditions (Utility::Trig::TrigCondition* records, int count) const noexcept
{
    using R = MelodicStepRecord;
    // The snapshot is fetched once, so all steps of one call come from the same source. The
    // caller's array must have room for count entries after the clamp.
    const auto* snapshot = pinnedSnapshot();
    count = std::clamp (count, 0, MelodicSequencer::maxSteps);

    for (int i = 0; i < count; ++i)
    {
        const auto value = [&] (int position)
        {
            return snapshot != nullptr ? snapshot->melodic.patternSteps[(size_t) i][(size_t) position]
                                       : (std::int32_t) loadCached (melodicSequencer.patternSteps[(size_t) i].values[(size_t) position]);
        };

        auto& record = records[i];
        record.prob = value (R::probability);
        record.cnd = value (R::condition);
        record.ratA = value (R::ratioA);
        record.ratB = value (R::ratioB);
        record.ratNot = value (R::ratioNegated) != 0;
    }
}

//==============================================================================
void SelkorEngine::updateMelodicPreviousPass (int length) noexcept
{
    const auto absoluteStep = globalStepCounter();

    if (absoluteStep < 0)
        return;

    length = std::max (1, length);
    const auto pass = (std::int32_t) (absoluteStep / length);
    const auto remembered = melodicConditions.rememberedPass.load();

    // Later calls within the same pass stop here; evaluating again would feed the result just
    // stored back in as its own predecessor.
    if (pass == remembered)
        return;

    // A start or a jump back has no previous pass to look at.
    if (remembered < 0 || pass < remembered)
    {
        melodicConditions.rememberedPass.store (pass);
        melodicConditions.previousPassResult.store (false);
        return;
    }

    // Length 16 and step 32 give pass 2; with pass 1 remembered, pass 1 has just ended and is
    // evaluated against the stored result of pass 0. Only the return value is kept, the per-step
    // bytes in scratch are dropped.
    const auto count = std::min (length, MelodicSequencer::maxSteps);
    MelodicTrigRecords records;
    MelodicTrigResults scratch;
    copyStepConditions (records.data(), count);

    const auto result = Utility::Trig::evaluateTrigConditions (records.data(), count, getTrigConditionSeed(), pass - 1,
                                                               melodicTrigLaneId, melodicConditions.fill.load(),
                                                               melodicConditions.previousPassResult.load(),
                                                               scratch.data(), nullptr, false, nullptr, false);
    melodicConditions.rememberedPass.store (pass);
    melodicConditions.previousPassResult.store (result);
}

void SelkorEngine::updateMelodicConditions (int length) noexcept
{
    const auto absoluteStep = globalStepCounter();

    // Without a positive length and a known counter there is no pass to evaluate, so old mutes are
    // cleared rather than left standing.
    if (length <= 0 || absoluteStep < 0)
    {
        clearMelodicTrigTable (melodicConditions.playback);
        return;
    }

    // A queued variant switch makes this pass the pattern's last.
    fillMelodicTrigTable (*this, melodicConditions.playback, length, absoluteStep, getTrigConditionSeed(),
                          variants.futureIndex != Service::VariantManager::none);
}

void SelkorEngine::updateMelodicEditorConditions (int length) noexcept
{
    const auto absoluteStep = globalStepCounter();

    if (length <= 0 || absoluteStep < 0 || ! isTransportRunning())
    {
        clearMelodicTrigTable (melodicConditions.editor);
        return;
    }

    // The editor reads the live seed, never a snapshot pinned for playback.
    fillMelodicTrigTable (*this, melodicConditions.editor, length, absoluteStep,
                          (std::uint32_t) loadCached (cachedValues.trigSeed), false);
}

// A step outside the table counts as not muted. Without a known counter the answer comes from the
// editor's table, which updateMelodicEditorConditions clears when the transport is stopped.
bool SelkorEngine::muteOverlayAt (int step, bool counterKnown) const noexcept
{
    if (step < 0 || step >= (int) melodicConditions.playback.size())
        return false;

    const auto& table = counterKnown ? melodicConditions.playback : melodicConditions.editor;
    return table[(size_t) step].load() != 0;
}
