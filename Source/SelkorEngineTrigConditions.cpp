#include "SelkorEngine.h"

#include <algorithm>

namespace
{
    // The melodic line's salt in the step hash; rhythm voices use their numbers 0..20.
    constexpr std::int32_t melodicTrigLaneId = 32;

    using MelodicTrigRecords = std::array<Utility::Trig::TrigCondition, MelodicSequencer::maxSteps>;
    using MelodicTrigResults = std::array<std::uint8_t, MelodicSequencer::maxSteps>;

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

    if (pass == remembered)
        return;

    // A start or a jump back has no previous pass to look at.
    if (remembered < 0 || pass < remembered)
    {
        melodicConditions.rememberedPass.store (pass);
        melodicConditions.previousPassResult.store (false);
        return;
    }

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

    if (length <= 0 || absoluteStep < 0)
    {
        clearMelodicTrigTable (melodicConditions.playback);
        return;
    }

    const auto count = std::min (length, MelodicSequencer::maxSteps);
    MelodicTrigRecords records;
    MelodicTrigResults results {};
    copyStepConditions (records.data(), count);

    // A queued variant switch makes this pass the pattern's last.
    const auto lastPass = variants.futureIndex != Service::VariantManager::none;
    Utility::Trig::evaluateTrigConditions (records.data(), count, getTrigConditionSeed(), (std::int32_t) (absoluteStep / length),
                                           melodicTrigLaneId, melodicConditions.fill.load(),
                                           melodicConditions.previousPassResult.load(), results.data(), nullptr, false,
                                           nullptr, lastPass);
    storeMelodicTrigTable (melodicConditions.playback, results, count);
}

void SelkorEngine::updateMelodicEditorConditions (int length) noexcept
{
    const auto absoluteStep = globalStepCounter();

    if (length <= 0 || absoluteStep < 0 || ! isTransportRunning())
    {
        clearMelodicTrigTable (melodicConditions.editor);
        return;
    }

    const auto count = std::min (length, MelodicSequencer::maxSteps);
    MelodicTrigRecords records;
    MelodicTrigResults results {};
    copyStepConditions (records.data(), count);

    Utility::Trig::evaluateTrigConditions (records.data(), count, (std::uint32_t) loadCached (cachedValues.trigSeed),
                                           (std::int32_t) (absoluteStep / length), melodicTrigLaneId,
                                           melodicConditions.fill.load(), melodicConditions.previousPassResult.load(),
                                           results.data(), nullptr, false, nullptr, false);
    storeMelodicTrigTable (melodicConditions.editor, results, count);
}

bool SelkorEngine::muteOverlayAt (int step, bool counterKnown) const noexcept
{
    if (step < 0 || step >= (int) melodicConditions.playback.size())
        return false;

    const auto& table = counterKnown ? melodicConditions.playback : melodicConditions.editor;
    return table[(size_t) step].load() != 0;
}
