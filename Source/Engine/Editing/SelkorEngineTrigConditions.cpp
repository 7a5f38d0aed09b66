/*
 * Evaluates the play conditions of the melodic line and the rhythm voices one pass at a time, and
 * keeps the outcome as a byte per step in atomic tables that the overlay queries read. Records
 * come from the pinned snapshot if there is one, otherwise from the live sequencers, and go to the
 * evaluator with a seed, a pass number and a lane. Playback and editor have separate tables but
 * share the fill flag and each line's previous-pass result. That result has to be moved on before
 * a new pass's tables are filled, and a neighbour's tables have to be filled before those of the
 * voice that reads them.
 */
#include "SelkorEngine.h"

#include "Utility/IntegerArithmetic.h"

#include <algorithm>

namespace
{
    // The melodic line's salt in the step hash; rhythm voices use their numbers 0..20.
    constexpr std::int32_t melodicTrigLaneId = 32;

    using TrigConditionRecords = std::array<Utility::Trig::TrigCondition, MelodicSequencer::maxSteps>;
    using TrigConditionResults = std::array<std::uint8_t, MelodicSequencer::maxSteps>;

    // Writes the whole table, not just the line's steps: with count 16, entries 16 to 127 become
    // 0, so a line that got shorter leaves no old flags behind. The count must not exceed the size
    // of results, which callers ensure by capping it at maxSteps.
    void storeTrigConditionTable (std::array<std::atomic<std::uint8_t>, 128>& table, const TrigConditionResults& results,
                                  int count) noexcept
    {
        // Each byte stands alone for its readers: relaxed stores, since ordered ones cost the
        // audio thread a fence per byte, 21 voices of them at every pass change.
        for (int i = 0; i < (int) table.size(); ++i)
            table[(size_t) i].store (i < count ? results[(size_t) i] : 0, std::memory_order_relaxed);
    }

    void clearTrigConditionTable (std::array<std::atomic<std::uint8_t>, 128>& table) noexcept
    {
        for (auto& entry : table)
            entry.store (0, std::memory_order_relaxed);
    }

    /** One pass of the melodic line's conditions, from the step records the engine hands over,
        into table. */
    void fillMelodicTrigTable (const SelkorEngine& engine, std::array<std::atomic<std::uint8_t>, 128>& table,
                               int length, std::int64_t absoluteStep, std::uint32_t seed, bool lastPass) noexcept
    {
        // The cap bounds only the records and results held on the stack. The pass number below
        // still divides by the full length, so a longer line keeps its true pass count.
        const auto count = std::min (length, MelodicSequencer::maxSteps);
        TrigConditionRecords records;
        TrigConditionResults results {};
        engine.copyStepConditions (records.data(), count);

        const auto& state = engine.melodicConditions();
        // With a length of 16, absolute step 35 gives 35 / 16 = pass 2. The division relies on the
        // callers having turned away a length of 0 and a negative step.
        Utility::Trig::evaluateTrigConditions (records.data(), count, seed, (std::int32_t) (absoluteStep / length),
                                               melodicTrigLaneId, state.fill.load(), state.previousPassResult.load(),
                                               results.data(), nullptr, false, nullptr, lastPass);
        storeTrigConditionTable (table, results, count);
    }

    /** A line's previous-pass rule, for a clock at clockStep (nothing while it is below 0): within
        a pass nothing moves; a start or a pass going back has no previous pass to look at; a new
        pass keeps what the pass before it left. copyRecords (records, count) reads the line. */
    template <typename CopyRecords>
    void moveTrigPreviousPass (std::atomic<std::int32_t>& rememberedPass, std::atomic<bool>& previousResult,
                               std::int64_t clockStep, int length, std::uint32_t seed, std::int32_t lane, bool fill,
                               CopyRecords&& copyRecords) noexcept
    {
        if (clockStep < 0)
            return;

        // Keeps the division below from dividing by zero, as this path, unlike the table fills,
        // does not turn away a length of 0.
        length = std::max (1, length);
        const auto pass = (std::int32_t) (clockStep / length);
        const auto remembered = rememberedPass.load();

        // Makes repeated calls within a pass cheap: the records are read and evaluated only when
        // the pass number changes.
        if (pass == remembered)
            return;

        // A remembered pass below 0 means none has been seen since the passes were forgotten.
        // Going from pass 5 back to pass 0 lands here too, and the result restarts as false
        // instead of carrying over from pass 5.
        if (remembered < 0 || pass < remembered)
        {
            rememberedPass.store (pass);
            previousResult.store (false);
            return;
        }

        const auto count = std::min (length, MelodicSequencer::maxSteps);
        TrigConditionRecords records;
        TrigConditionResults scratch;
        copyRecords (records.data(), count);

        // Works out the pass just ended afresh instead of reading a stored table: on entering pass
        // 3 it evaluates pass 2, with previousResult still holding what came before. Records and
        // fill are taken as they stand now. Only the returned flag is kept; the per-step output
        // goes to scratch and is dropped.
        const auto result = Utility::Trig::evaluateTrigConditions (records.data(), count, seed, pass - 1, lane, fill,
                                                                   previousResult.load(), scratch.data(), nullptr,
                                                                   false, nullptr, false);
        rememberedPass.store (pass);
        // Overwritten only after the evaluation above has read the old value, since each pass's
        // result can depend on the one before it.
        previousResult.store (result);
    }

    // Guards every index into the voice tables, and lets -1 stand for "no neighbour" without a
    // separate flag.
    bool isTrigVoice (int voice) noexcept
    {
        return voice >= 0 && voice < SelkorEngine::numRhythmVoices;
    }

    /** The rhythm step the voices' conditions count passes of: -1 while the clock is stopped. */
    std::int64_t trigVoiceClockStep (const SelkorEngine& engine) noexcept
    {
        // The global counter only tells whether the clock runs; the passes are counted from the
        // rhythm play position.
        return engine.globalStepCounter() < 0 ? -1 : (std::int64_t) engine.getRhythmPlayPosition();
    }

    // The active flag is cleared along with the tables, so a voice that has this one as its
    // neighbour sees neither old results nor an active neighbour.
    void clearVoiceTrigTables (std::array<std::atomic<std::uint8_t>, 128>& blocked,
                               std::array<std::atomic<std::uint8_t>, 128>& results, std::atomic<bool>& active) noexcept
    {
        clearTrigConditionTable (blocked);
        clearTrigConditionTable (results);
        active.store (false);
    }

    /** One pass of a voice's conditions into its blocked and result tables, neighbour conditions
        reading what the neighbour's results say (none for a voice outside the voices). */
    void fillVoiceTrigTables (const SelkorEngine& engine, std::array<SelkorEngine::VoiceConditionTables,
                                                                      SelkorEngine::numRhythmVoices>& voiceConditions,
                              int voice, int length, std::int64_t clockStep, std::uint32_t seed, bool lastPass,
                              bool editor, int neighbour) noexcept
    {
        // The editor flag picks one set of three outputs, so filling the editor's tables leaves
        // playback's untouched. The previous-pass result read further down is shared by both sets.
        auto& own = voiceConditions[(size_t) voice];
        auto& blocked = editor ? own.editor : own.playback;
        auto& results = editor ? own.editorResults : own.playbackResults;
        auto& active = editor ? own.editorActive : own.playbackActive;

        const auto count = std::min (length, MelodicSequencer::maxSteps);
        TrigConditionRecords records;
        TrigConditionResults blockedNow {}, resultsNow {}, neighbourResults {};
        engine.copyVoiceConditions (voice, records.data(), count);

        // A voice can't be its own neighbour: its result table still holds the previous fill at
        // this point, as the new results are stored only at the end.
        const auto hasNeighbour = isTrigVoice (neighbour) && neighbour != voice;
        auto neighbourActive = false;

        if (hasNeighbour)
        {
            // Reads the neighbour from the same set, editor or playback, that is being filled. The
            // neighbour must already have been filled for this pass, or its older results are used
            // here.
            const auto& other = voiceConditions[(size_t) neighbour];
            const auto& table = editor ? other.editorResults : other.playbackResults;
            neighbourActive = (editor ? other.editorActive : other.playbackActive).load();

            for (size_t i = 0; i < neighbourResults.size(); ++i)
                neighbourResults[i] = table[i].load (std::memory_order_relaxed);
        }

        // The voice number serves as the lane, which sets each voice apart in the step hash. The
        // fill flag comes from the melodic conditions because there is one for all lines.
        Utility::Trig::evaluateTrigConditions (records.data(), count, seed, (std::int32_t) (clockStep / length), voice,
                                               engine.melodicConditions().fill.load(), own.previousPassResult.load(),
                                               blockedNow.data(), hasNeighbour ? neighbourResults.data() : nullptr,
                                               neighbourActive, resultsNow.data(), lastPass);
        storeTrigConditionTable (blocked, blockedNow, count);
        storeTrigConditionTable (results, resultsNow, count);
        active.store (Utility::Trig::hasActiveConditions (records.data(), count));
    }

    /** The flag a lane query reads for step of a line of length steps: the playback table while a
        step counter runs, the editor's while only the transport does. */
    bool readTrigOverlay (const std::array<std::atomic<std::uint8_t>, 128>& playback,
                          const std::array<std::atomic<std::uint8_t>, 128>& editor, int step, int length,
                          std::int64_t absoluteStep, bool transportRunning) noexcept
    {
        // Also keeps the wrap below from working with a modulus of 0.
        if (length <= 0)
            return false;

        // Steps outside the line wrap into it: with a length of 16, step 18 reads entry 2 and step
        // -1 reads entry 15. The smaller of length and table size keeps the index inside the
        // table.
        const auto index = (size_t) Utility::floorMod ((std::int64_t) step, std::min (length, (int) playback.size()));

        if (absoluteStep >= 0)
            return playback[index].load() != 0;

        return transportRunning && editor[index].load() != 0;
    }
}

//==============================================================================
std::uint32_t SelkorEngine::getTrigConditionSeed() const noexcept
{
    // While a snapshot is pinned, the seed comes from the same place as the step records, so a
    // live seed change does not alter the pattern being played from it.
    if (const auto* snapshot = pinnedSnapshot())
        return (std::uint32_t) snapshot->global.trigSeed;

    return (std::uint32_t) loadCached (crossThread.cachedValues.trigSeed);
}

// Fills the first count records, with count clamped to 0..maxSteps; the caller's array must have
// room for that many, and records past them are left untouched.
void SelkorEngine::copyStepConditions (Utility::Trig::TrigCondition* records, int count) const noexcept
{
    using R = MelodicStepRecord;
    const auto* snapshot = pinnedSnapshot();
    count = std::clamp (count, 0, MelodicSequencer::maxSteps);

    for (int i = 0; i < count; ++i)
    {
        // Picks the source for each value, so the field list below is written once for both
        // snapshot and live steps.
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
    // Call this before updateMelodicConditions when a pass begins, since that fill reads the
    // previous-pass result stored here.
    moveTrigPreviousPass (crossThread.melodicConditions.rememberedPass, crossThread.melodicConditions.previousPassResult, globalStepCounter(),
                          length, getTrigConditionSeed(), melodicTrigLaneId, crossThread.melodicConditions.fill.load(),
                          [this] (Utility::Trig::TrigCondition* records, int count)
                          { copyStepConditions (records, count); });
}

void SelkorEngine::updateMelodicConditions (int length) noexcept
{
    const auto absoluteStep = globalStepCounter();

    if (length <= 0 || absoluteStep < 0)
    {
        // With no pass to evaluate, the table is emptied so that flags from the last pass played
        // don't go on muting steps.
        clearTrigConditionTable (crossThread.melodicConditions.playback);
        return;
    }

    // A queued variant switch makes this pass the pattern's last.
    fillMelodicTrigTable (*this, crossThread.melodicConditions.playback, length, absoluteStep, getTrigConditionSeed(),
                          variants.futureIndex != Service::VariantManager::none);
}

// Unlike the playback fill, this one never reports a last pass, even with a variant switch queued,
// and it also needs the transport to be running.
void SelkorEngine::updateMelodicEditorConditions (int length) noexcept
{
    const auto absoluteStep = globalStepCounter();

    if (length <= 0 || absoluteStep < 0 || ! isTransportRunning())
    {
        clearTrigConditionTable (crossThread.melodicConditions.editor);
        return;
    }

    // The editor reads the live seed, never a snapshot pinned for playback.
    fillMelodicTrigTable (*this, crossThread.melodicConditions.editor, length, absoluteStep,
                          (std::uint32_t) loadCached (crossThread.cachedValues.trigSeed), false);
}

// The step is not wrapped into the line here: one outside the table simply counts as not muted.
// The caller says through counterKnown which of the two tables applies.
bool SelkorEngine::muteOverlayAt (int step, bool counterKnown) const noexcept
{
    if (step < 0 || step >= (int) crossThread.melodicConditions.playback.size())
        return false;

    const auto& table = counterKnown ? crossThread.melodicConditions.playback : crossThread.melodicConditions.editor;
    return table[(size_t) step].load() != 0;
}

//==============================================================================
void SelkorEngine::copyVoiceConditions (int voice, Utility::Trig::TrigCondition* records, int count) const noexcept
{
    using V = RhythmVoiceRecord;
    const auto* snapshot = pinnedSnapshot();
    count = std::clamp (count, 0, Sequencer::maxSteps);

    for (int i = 0; i < count; ++i)
    {
        auto& record = records[i];
        // Resetting first means a voice number out of range yields default records instead of
        // leaving the caller's array unset.
        record = {};

        if (! isTrigVoice (voice))
            continue;

        if (snapshot != nullptr)
        {
            const auto& step = snapshot->rhythm.voices[(size_t) voice].steps[(size_t) i];
            record.prob = step.probability;
            record.cnd = step.condition;
            record.ratA = step.ratioA;
            record.ratB = step.ratioB;
            record.ratNot = step.ratioNegated != 0;
            continue;
        }

        const auto& step = rhythmSequencer.voices[(size_t) voice].steps[(size_t) i];
        record.prob = step[V::probability].load();
        record.cnd = step[V::condition].load();
        record.ratA = step[V::ratioA].load();
        record.ratB = step[V::ratioB].load();
        record.ratNot = step[V::ratioNegated].load() != 0;
    }
}

void SelkorEngine::updateVoicePreviousPass (int voice, int length) noexcept
{
    if (! isTrigVoice (voice))
        return;

    auto& own = crossThread.voiceConditions[(size_t) voice];
    // The lambda passes the voice on to copyVoiceConditions, which lets the melodic line and the
    // voices share one previous-pass rule. Passes follow the rhythm clock, so voices of different
    // lengths change pass at different steps.
    moveTrigPreviousPass (own.rememberedPass, own.previousPassResult, trigVoiceClockStep (*this), length,
                          getTrigConditionSeed(), voice, crossThread.melodicConditions.fill.load(),
                          [this, voice] (Utility::Trig::TrigCondition* records, int count)
                          { copyVoiceConditions (voice, records, count); });
}

// Callers with several voices must update the neighbour first, because its playback results are
// read as they stand. A neighbour of -1 means there is none.
void SelkorEngine::updateVoiceConditions (int voice, int length, int neighbour) noexcept
{
    if (! isTrigVoice (voice))
        return;

    auto& own = crossThread.voiceConditions[(size_t) voice];
    const auto clockStep = trigVoiceClockStep (*this);

    if (length <= 0 || clockStep < 0)
    {
        clearVoiceTrigTables (own.playback, own.playbackResults, own.playbackActive);
        return;
    }

    fillVoiceTrigTables (*this, crossThread.voiceConditions, voice, length, clockStep, getTrigConditionSeed(),
                         variants.futureIndex != Service::VariantManager::none, false, neighbour);
}

void SelkorEngine::updateVoiceEditorConditions (int voice, int length, int neighbour) noexcept
{
    if (! isTrigVoice (voice))
        return;

    auto& own = crossThread.voiceConditions[(size_t) voice];
    const auto clockStep = trigVoiceClockStep (*this);

    if (length <= 0 || clockStep < 0 || ! isTransportRunning())
    {
        clearVoiceTrigTables (own.editor, own.editorResults, own.editorActive);
        return;
    }

    fillVoiceTrigTables (*this, crossThread.voiceConditions, voice, length, clockStep,
                         (std::uint32_t) loadCached (crossThread.cachedValues.trigSeed), false, true, neighbour);
}

// The order of the list matters: for voices 3, 7, 9 the first has no neighbour, 7 reads the
// results just stored for 3, and 9 reads those of 7. A null list does nothing.
void SelkorEngine::updateVoiceEditorConditions (const int* voices, int count) noexcept
{
    // Each voice's neighbour conditions read the voice painted before it.
    auto neighbour = -1;

    for (int i = 0; voices != nullptr && i < count; ++i)
    {
        updateVoiceEditorConditions (voices[i], getVoiceLength (voices[i]), neighbour);
        neighbour = voices[i];
    }
}

// The caller supplies the step counter: 0 or above reads the playback table, below 0 the editor's,
// and that only while the transport runs.
bool SelkorEngine::voiceMuteOverlayAt (int voice, int step, int length, std::int64_t absoluteStep) const noexcept
{
    if (! isTrigVoice (voice))
        return false;

    const auto& own = crossThread.voiceConditions[(size_t) voice];
    return readTrigOverlay (own.playback, own.editor, step, length, absoluteStep, isTransportRunning());
}

// Puts every line back to "no pass seen", so the next previous-pass update takes the start branch
// and evaluates nothing. The condition tables keep their contents until they are next filled or
// cleared.
void SelkorEngine::forgetTrigConditionPasses() noexcept
{
    crossThread.melodicConditions.rememberedPass.store (-1);
    crossThread.melodicConditions.previousPassResult.store (false);
    crossThread.melodicConditions.fill.store (false);

    // The voices have no fill flag to reset, as they read the melodic one cleared above.
    for (auto& voice : crossThread.voiceConditions)
    {
        voice.rememberedPass.store (-1);
        voice.previousPassResult.store (false);
    }
}
