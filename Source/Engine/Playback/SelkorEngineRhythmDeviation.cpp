/*
 * Decides whether a rhythm voice's step plays, in which kind and with how much humanize, and edits
 * the lane settings behind those answers. The queries check their arguments, then build a
 * RhythmVoiceGeometry that fixes the snapshot, zoom and played step for one decision. The lane
 * helpers take the step's stored value and the lane's settings from it and pass them to
 * Service::RhythmDeviation. A pinned snapshot takes precedence over the published atomics, so one
 * decision does not mix two states. The setters near the end work on parameters or the rhythm tree
 * with undo, and bring the live values up to date where needed.
 */
#include "SelkorEngine.h"

#include "Engine/Core/EngineUtilities.h"
#include "Service/Patterns/DeviationLanes.h"
#include "Service/Patterns/LaneDeviation.h"
#include "Service/Patterns/RhythmDeviation.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>
#include <array>
#include <vector>

namespace ids = selkor::ids;

namespace
{
    constexpr int rhythmDeviationLaneCount = RhythmVoiceRecord::numLanes;
    // Matches the lane order used throughout: trig 0, accent 1, ratchet 2, humanize 3, as the
    // tables in liveRhythmStepFlag list them.
    constexpr int rhythmDeviationHumanizeLane = 3;

    // Must pass before a voice is used as an index: a negative number cast to size_t would point
    // far outside the array.
    bool isRhythmDeviationVoice (int voice) noexcept
    {
        return voice >= 0 && voice < SelkorEngine::numRhythmVoices;
    }

    bool isRhythmDeviationLane (int lane) noexcept
    {
        return lane >= 0 && lane < rhythmDeviationLaneCount;
    }

    /** The rhythm length the audio side holds, 0 for no pattern: the pinned snapshot's, else the
        published one. */
    int audioSideRhythmLength (const SelkorEngine& engine, const EngineSnapshot* snapshot) noexcept
    {
        return snapshot != nullptr ? snapshot->rhythm.patternLength : engine.rhythmSequencer.patternLength.load();
    }

    // For a single question outside a decision. Code that already holds a geometry passes that
    // geometry's snapshot instead, so that all its reads agree.
    int audioSideRhythmLength (const SelkorEngine& engine) noexcept
    {
        return audioSideRhythmLength (engine, engine.pinnedSnapshot());
    }

    /** The voice's own step count as stored (0 for the pattern's length). */
    int rhythmDeviationOwnSteps (const SelkorEngine& engine, const EngineSnapshot* snapshot, int voice) noexcept
    {
        return snapshot != nullptr ? snapshot->rhythm.voices[(size_t) voice].voiceSteps
                                   : engine.rhythmSequencer.voices[(size_t) voice].voiceSteps.load();
    }

    /** The voice's own step count when it lies in 1..length, else length. */
    int rhythmDeviationVoiceSteps (const SelkorEngine& engine, const EngineSnapshot* snapshot, int voice,
                                   int length) noexcept
    {
        // With a pattern of 16, an own count of 12 gives 12, while 0 and 20 both give 16.
        const auto own = rhythmDeviationOwnSteps (engine, snapshot, voice);
        return own >= 1 && own <= length ? own : length;
    }

    int rhythmDeviationVoiceSteps (const SelkorEngine& engine, int voice, int length) noexcept
    {
        return rhythmDeviationVoiceSteps (engine, engine.pinnedSnapshot(), voice, length);
    }

    int rhythmLaneStoredSetting (const SelkorEngine::RhythmLaneReaders& readers, int family) noexcept
    {
        return readers.snapshot != nullptr
             ? readers.snapshot->rhythm.voices[(size_t) readers.voice].lanes[(size_t) readers.laneRow].settings[(size_t) family]
             : loadCached (readers.engine.rhythmSequencer.voices[(size_t) readers.voice]
                               .lanes[(size_t) readers.laneRow].settings[(size_t) family]);
    }

    /** A lane setting (family 0..5) after the macros aimed at it, rounded halves to even. */
    int rhythmLaneSetting (const SelkorEngine::RhythmLaneReaders& readers, int family, bool macrosIdle) noexcept
    {
        // With idle macros the stored value is already the final one, which spares the modulation
        // work on each setting.
        const auto stored = rhythmLaneStoredSetting (readers, family);
        return macrosIdle ? stored : readers.modulatedParameter (family, stored);
    }

    Service::RhythmDeviation::Params rhythmDeviationParams (const SelkorEngine::RhythmLaneReaders& readers,
                                                            bool macrosIdle) noexcept
    {
        // The settings are asked for one by one through the lambda, so the macros reach each of
        // them before the evaluation sees it.
        return Service::RhythmDeviation::paramsFromSettings ([&] (int setting)
        {
            return rhythmLaneSetting (readers, setting, macrosIdle);
        });
    }

    /** Where one voice stands for a decision, shared by its lanes: the voice's window after the
        zoom, the step its own hit is read at, and the pass and step the lane tables are read at
        (the cycle part only once a lane needs its table). */
    struct RhythmVoiceGeometry
    {
        const SelkorEngine& engine;
        const EngineSnapshot* snapshot;
        int voice = 0;
        int step = 0, pass = 0;
        std::int64_t position = -1;
        int voiceSteps = 1;   // the voice's length after the zoom
        int played = -1;      // the voice's step the base is read at, -1 for none
        bool macrosIdle = false;
        int zoom = 0;         // the phrase zoom after the macros, read once per decision
        bool cycleKnown = false;
        int cycle = 1;        // the rhythm pattern length, the evaluation's window

        // Has to run before cycle, pass or step are used for a table. Until then pass and step are
        // the caller's, and with a position they are replaced here.
        void resolveCycle() noexcept
        {
            if (cycleKnown)
                return;

            // Marked first, so the lanes that share this geometry after the first one return at
            // once and keep the same pass and step.
            cycleKnown = true;
            cycle = std::max (1, audioSideRhythmLength (engine, snapshot));

            if (position >= 0)
            {
                // Worked for a pattern of 16 at zoom 50: the window is 8 steps from step 8, so
                // position 19 is pass 2 and step 3 + 8 = 11.
                auto cycleOffset = 0;
                const auto zoomedCycle = std::max (1, SelkorEngine::phraseZoomWindow (cycle, zoom, cycleOffset));
                pass = (int) (position / zoomedCycle);
                step = (int) (position % zoomedCycle) + cycleOffset;
            }
        }
    };

    // Callers make sure voice is valid and length at least 1. A position of 0 or more overrides
    // step and sourceStep; with -1 the step is taken from the caller.
    RhythmVoiceGeometry makeRhythmVoiceGeometry (const SelkorEngine& engine, int voice, int step, int length, int pass,
                                                 std::int64_t position, bool zoom, int sourceStep) noexcept
    {
        RhythmVoiceGeometry geometry { engine, engine.pinnedSnapshot(), voice, step, pass, position };
        // Without a macro aimed at a voice's lane, every lane setting plays as stored.
        geometry.macrosIdle = geometry.snapshot != nullptr && geometry.snapshot->rhythm.laneMacrosIdle != 0;

        // A voice with a shorter length of its own loops within it; the phrase zoom narrows that
        // loop, as the voice's play step does.
        auto voiceOffset = 0;
        geometry.voiceSteps = rhythmDeviationVoiceSteps (engine, geometry.snapshot, voice, length);

        // Without a position or the zoom flag, zoom stays 0 and the voice keeps its full length,
        // so the step is read in the unzoomed pattern.
        if (position >= 0 || zoom)
        {
            geometry.zoom = engine.phraseZoomAmount();
            geometry.voiceSteps = SelkorEngine::phraseZoomWindow (geometry.voiceSteps, geometry.zoom, voiceOffset);
        }

        // A voice of 12 steps at zoom 50 loops over 6 steps from step 6, so position 20 reads step
        // 2 + 6 = 8. With no position, sourceStep wins over step when given, and floorMod keeps
        // negative steps inside the loop.
        if (geometry.voiceSteps > 0)
            geometry.played = position >= 0 ? (int) (position % geometry.voiceSteps) + voiceOffset
                                            : Utility::floorMod (sourceStep >= 0 ? sourceStep : step, geometry.voiceSteps)
                                                  + voiceOffset;

        return geometry;
    }

    SelkorEngine::RhythmLaneReaders rhythmLaneReadersAt (const RhythmVoiceGeometry& geometry, int lane) noexcept
    {
        // The readers read the base at the played step itself: length and offset leave it as it is.
        return { geometry.engine, geometry.snapshot, geometry.voice, lane, geometry.played, -1, Sequencer::maxSteps, 0 };
    }

    /** The gate form of the lane evaluation at the geometry's step. */
    bool rhythmLaneDecision (RhythmVoiceGeometry& geometry, int lane, bool* inImpact) noexcept
    {
        const auto readers = rhythmLaneReadersAt (geometry, lane);
        // A geometry without a played step counts as a step with no hit, which the deviation may
        // still turn into one.
        const auto base = geometry.played >= 0 ? readers.stepValue() : 0;

        // Without pulses and with a threshold below every table value 1..100, every step plays its
        // own hit whatever the table holds (a value below 1 plays it too): the table need not be
        // read. This is the lanes' rest state, so playback mostly takes this way.
        if (inImpact == nullptr && rhythmLaneSetting (readers, 4, geometry.macrosIdle) <= 0
            && rhythmLaneSetting (readers, 3, geometry.macrosIdle) < 1)
            return base != 0;

        // Comes after the shortcut on purpose: a lane at rest never needs the pattern's cycle.
        geometry.resolveCycle();
        const auto params = rhythmDeviationParams (readers, geometry.macrosIdle);
        const auto valueAt = [&readers] (int index) noexcept { return readers.percentValueWrapped (index); };
        // Whatever index the evaluation asks for, it gets this step's own value, since the played
        // step was already worked out with the voice's length and zoom.
        const auto stored = [base] (int) noexcept { return base; };

        const auto result = Service::RhythmDeviation::evaluateLane (params, geometry.pass, geometry.step, 0,
                                                                    geometry.cycle, valueAt, stored);

        // Only the full evaluation knows whether the step is active, which is why the shortcut
        // above is closed to callers that ask for it.
        if (inImpact != nullptr)
            *inImpact = result.active;

        return result.fires;
    }

    /** The value form of the lane evaluation at the geometry's step, 0..range - 1. */
    int rhythmLaneValueAt (RhythmVoiceGeometry& geometry, int lane, int range) noexcept
    {
        // Unlike the gate form this keeps the size of the value, so humanize can deviate over its
        // whole range and not just on or off.
        const auto readers = rhythmLaneReadersAt (geometry, lane);
        const auto base = geometry.played >= 0 ? readers.stepValue() : 0;

        // A threshold of 0 gives the step's own value whatever the table holds.
        if (range >= 2 && rhythmLaneSetting (readers, 3, geometry.macrosIdle) == 0)
            return base;

        geometry.resolveCycle();
        const auto valueAt = [&readers] (int index) noexcept { return readers.percentValueWrapped (index); };
        const auto stored = [base] (int) noexcept { return base; };

        return Service::RhythmDeviation::deviatedValue (rhythmDeviationParams (readers, geometry.macrosIdle), geometry.pass,
                                                        geometry.step, 0, geometry.cycle, range, valueAt, stored);
    }

    /** The humanize lane's value at the geometry's step, as an amount: "RHYTHM:HUMANIZEAMOUNT" / 100
        x value / 100 x 2; true when the value is above 0. */
    bool rhythmHumanizeOf (RhythmVoiceGeometry& geometry, double& amount) noexcept
    {
        // A range of 101 allows 0 to 100. Setting 50 and value 80 give 0.5 * 0.8 * 2 = 0.8, and
        // the most possible is 2. The result looks at the value alone, so it can be true with an
        // amount of 0 when the setting is 0.
        const auto value = std::clamp (rhythmLaneValueAt (geometry, rhythmDeviationHumanizeLane, 101), 0, 100);
        const auto setting = geometry.snapshot != nullptr ? geometry.snapshot->global.humanizeAmount
                                                          : loadCached (geometry.engine.cachedValues().humanizeAmount);
        amount = (double) std::clamp (setting, 0, 100) / 100.0 * (double) value / 100.0 * 2.0;
        return value > 0;
    }

    /** The decision, with the trig conditions of the pass holding a fired trigger step back
        while the calling thread reads them. */
    bool rhythmLaneDecisionAfterConditions (RhythmVoiceGeometry& geometry, int lane, bool* inImpact) noexcept
    {
        const auto fires = rhythmLaneDecision (geometry, lane, inImpact);
        const auto position = geometry.position;

        // Conditions apply to the trig lane only, and only with a running position, as they depend
        // on which pass is playing. The overlay is asked with the step inside the zoomed loop,
        // without the window's offset. inImpact keeps what the lane evaluation found, even when
        // the hit is held back.
        if (fires && lane == 0 && position >= 0 && geometry.voiceSteps > 0 && SelkorEngine::muteOverlayEnabledForThread()
            && geometry.engine.voiceMuteOverlayAt (geometry.voice, (int) (position % geometry.voiceSteps),
                                                   geometry.voiceSteps, position))
            return false;

        return fires;
    }
}

//==============================================================================
int SelkorEngine::rhythmDeviationLaneNumber (const juce::String& laneName) noexcept
{
    // A name that matches no row gives 0, the number of the first row, so the result is always a
    // valid index.
    for (int lane = 0; lane < rhythmDeviationLaneCount; ++lane)
        if (laneName == rhythmLaneRows[(size_t) lane])
            return lane;

    return 0;
}

// The common gate question behind the shorter forms below. Those pass -1 as position and so get
// the lane's decision without trig conditions.
bool SelkorEngine::rhythmLaneFires (int voice, int lane, int step, int length, int pass, bool* inImpact,
                                    std::int64_t position, bool zoom, int sourceStep) const noexcept
{
    // Set before the checks, so a refused call leaves a defined answer: in impact, but not firing.
    if (inImpact != nullptr)
        *inImpact = true;

    if (! isRhythmDeviationVoice (voice) || ! isRhythmDeviationLane (lane) || length < 1)
        return false;

    auto geometry = makeRhythmVoiceGeometry (*this, voice, step, length, pass, position, zoom, sourceStep);
    return rhythmLaneDecisionAfterConditions (geometry, lane, inImpact);
}

// The value counterpart of rhythmLaneFires, returning 0 for a bad voice, lane or length. Trig
// conditions play no part in it.
int SelkorEngine::rhythmLaneValue (int voice, int lane, int step, int length, int pass, int range,
                                   std::int64_t position, bool zoom) const noexcept
{
    if (! isRhythmDeviationVoice (voice) || ! isRhythmDeviationLane (lane) || length < 1)
        return 0;

    auto geometry = makeRhythmVoiceGeometry (*this, voice, step, length, pass, position, zoom, -1);
    return rhythmLaneValueAt (geometry, lane, range);
}

// Picks the pass from the first clock that applies: the followed bond, the own running transport,
// then the last known pass. At length 16, a bond step counter of 40 is pass 2.
int SelkorEngine::passFromClocks (int length, bool followingBond, const BondTransport& bond, bool transportRunning,
                                  std::int64_t runningPosition, int lastPass) noexcept
{
    // A follower whose bond is invalid or stopped falls through to its own transport. The length
    // test guards the division.
    if (followingBond && bond.valid && bond.playing)
        return length > 0 ? (int) (bond.stepCounter / (std::uint64_t) length) : 0;

    // A position below 0 lies before the first step and counts as pass 0.
    if (transportRunning)
        return runningPosition < 0 || length <= 0 ? 0 : (int) (runningPosition / length);

    return std::max (0, lastPass);
}

int SelkorEngine::currentPassOf (int length) const noexcept
{
    // The bond is read only when it is followed; otherwise an empty BondTransport fills the
    // argument and is ignored.
    const auto following = isPassiveStandaloneMember();
    return passFromClocks (length, following, following ? readBondTransport() : BondTransport {}, isTransportRunning(),
                           globalStepCounter(), currentPass().load());
}

int SelkorEngine::currentRhythmPass() const noexcept
{
    auto offset = 0;
    // Passes are counted in the zoomed window, since that is what loops: 16 steps at zoom 50 make
    // 8, so position 20 is pass 2. The window's start does not matter here and is dropped.
    const auto length = std::max (1, applyPhraseZoom (getRhythmPatternLength(), offset));
    const auto following = isPassiveStandaloneMember();

    // The rhythm clock's own steps: its speed may differ from the melodic clock's.
    return passFromClocks (length, following, following ? readBondTransport() : BondTransport {}, isTransportRunning(),
                           getRhythmPlayPosition(), currentPass().load());
}

// Any step number is accepted and wrapped into the pattern, then read in the phrase zoom's window
// for the current rhythm pass.
bool SelkorEngine::rhythmLaneFiresAt (int voice, int lane, int step) const noexcept
{
    const auto length = audioSideRhythmLength (*this);

    if (length <= 0)
        return false;

    return rhythmLaneFires (voice, lane, Utility::floorMod (step, length), length, currentRhythmPass(), nullptr, -1,
                            true, -1);
}

// Asks only for the impact flag and drops the decision itself. With no pattern the answer is true,
// so an empty pattern has no step outside the impact.
bool SelkorEngine::rhythmLaneInImpactAt (int voice, int lane, int step) const noexcept
{
    const auto length = audioSideRhythmLength (*this);

    if (length <= 0)
        return true;

    auto inImpact = true;
    rhythmLaneFires (voice, lane, Utility::floorMod (step, length), length, currentRhythmPass(), &inImpact, -1, false,
                     -1);
    return inImpact;
}

// step chooses the place in the deviation table, while sourceStep, when 0 or more, chooses the
// step whose stored hit is used. Neither is wrapped here.
bool SelkorEngine::rhythmLaneFiresInPass (int voice, int lane, int step, int sourceStep) const noexcept
{
    const auto length = audioSideRhythmLength (*this);

    if (length <= 0)
        return false;

    return rhythmLaneFires (voice, lane, step, length, currentRhythmPass(), nullptr, -1, false, sourceStep);
}

int SelkorEngine::rhythmHitKindAt (int voice, int step) const noexcept
{
    const auto length = audioSideRhythmLength (*this);

    if (length <= 0 || ! isRhythmDeviationVoice (voice))
        return 0;

    const auto pass = std::max (0, getPlayPosition (getPatternStepsAtLeastOne (true)));
    return rhythmHitWithHumanize (voice, Utility::floorMod (step, length), length, pass, nullptr, nullptr, -1, true);
}

// Returns 0 for no hit, 1 for a plain one, 2 for an accent and 5 for a ratchet. All lanes are
// decided from one geometry, so they share the same zoom and step.
int SelkorEngine::rhythmHitWithHumanize (int voice, int step, int length, int pass, bool* humanized, double* amount,
                                         std::int64_t position, bool zoom) const noexcept
{
    if (humanized != nullptr)
        *humanized = false;

    if (amount != nullptr)
        *amount = 0.0;

    if (length <= 0 || ! isRhythmDeviationVoice (voice))
        return 0;

    step = Utility::floorMod (step, length);
    auto geometry = makeRhythmVoiceGeometry (*this, voice, step, length, pass, position, zoom, -1);

    // Worked out before the hit tests, so humanized and amount are filled in even when the step
    // turns out to have no hit. Callers that want neither skip the lane.
    if (humanized != nullptr || amount != nullptr)
    {
        auto humanizeAmount = 0.0;
        const auto humanize = rhythmHumanizeOf (geometry, humanizeAmount);

        if (humanized != nullptr)
            *humanized = humanize;

        if (amount != nullptr)
            *amount = humanizeAmount;
    }

    // A played step past the voice's own length (against the published pattern) has no hit.
    const auto own = rhythmDeviationOwnSteps (*this, geometry.snapshot, voice);

    if (geometry.played < 0
        || geometry.played >= RhythmStepCache::voiceStepCount (own, audioSideRhythmLength (*this, geometry.snapshot)))
        return 0;

    // The trig lane goes first, as accent and ratchet only colour a hit that plays.
    if (! rhythmLaneDecisionAfterConditions (geometry, 0, nullptr))
        return 0;

    // Asked before the accent lane, so a step with both comes out as 5.
    if (rhythmLaneDecision (geometry, 2, nullptr))
        return 5;

    return rhythmLaneDecision (geometry, 1, nullptr) ? 2 : 1;
}

// The humanize part on its own, for callers that do not need the kind of hit. amount is 0 after a
// refused call.
bool SelkorEngine::rhythmHumanizeAt (int voice, int step, int length, int pass, double& amount,
                                     std::int64_t position, bool zoom) const noexcept
{
    amount = 0.0;

    if (length <= 0 || ! isRhythmDeviationVoice (voice))
        return false;

    auto geometry = makeRhythmVoiceGeometry (*this, voice, Utility::floorMod (step, length), length, pass, position,
                                             zoom, -1);
    return rhythmHumanizeOf (geometry, amount);
}

// Includes the deviation, so the answer can change with the pass: a voice with no stored trigs may
// still play, and one with trigs may stay quiet.
bool SelkorEngine::voiceHasPlayedHits (int voice) const noexcept
{
    const auto length = audioSideRhythmLength (*this);

    if (! isRhythmDeviationVoice (voice) || length <= 0)
        return false;

    const auto steps = rhythmDeviationVoiceSteps (*this, voice, length);

    for (int step = 0; step < steps; ++step)
        if (rhythmHitKindAt (voice, step) != 0)
            return true;

    return false;
}

// Looks at the stored trigs alone, whatever the deviation makes of them.
bool SelkorEngine::voiceHasStoredTrigs (int voice) const noexcept
{
    const auto length = audioSideRhythmLength (*this);

    if (! isRhythmDeviationVoice (voice) || length <= 0)
        return false;

    const auto steps = rhythmDeviationVoiceSteps (*this, voice, length);

    for (int step = 0; step < steps; ++step)
        if (liveRhythmStepFlag (voice, 0, step))
            return true;

    return false;
}

bool SelkorEngine::liveRhythmStepFlag (int voice, int kind, int step) const noexcept
{
    if (! isRhythmDeviationVoice (voice) || kind < 0 || kind >= rhythmDeviationLaneCount)
        return false;

    // Wraps at the storage size, not at the voice's length, so steps beyond the loop can be read
    // too; liveVoiceStepFlag wraps into the voice first.
    const auto index = (size_t) Utility::floorMod (step, Sequencer::maxSteps);

    if (const auto* snapshot = pinnedSnapshot())
    {
        const auto& s = snapshot->rhythm.voices[(size_t) voice].steps[index];
        // The order has to stay the same as in rows below, or kind would mean different lanes with
        // and without a snapshot.
        const int values[] = { s.trig, s.accent, s.ratchet, s.humanize };
        return values[kind] > 0;
    }

    static constexpr int rows[] = { RhythmVoiceRecord::trig, RhythmVoiceRecord::accent, RhythmVoiceRecord::ratchet,
                                    RhythmVoiceRecord::humanize };
    return rhythmSequencer.voices[(size_t) voice].steps[index][(size_t) rows[kind]].load() > 0;
}

int SelkorEngine::getZoomedVoiceLength (int voice, int* offset) const noexcept
{
    // applyPhraseZoom always wants somewhere to put the window's start, while callers may leave
    // offset null.
    auto start = 0;
    const auto length = applyPhraseZoom (getVoiceLength (voice), start);

    if (offset != nullptr)
        *offset = start;

    return length;
}

//==============================================================================
int SelkorEngine::rhythmLaneTableIndex (int voice, int lane, int step) const noexcept
{
    if (audioSideRhythmLength (*this) <= 0 || ! isRhythmDeviationVoice (voice) || ! isRhythmDeviationLane (lane))
        return 0;

    // The macros are always applied here, since no snapshot has been asked whether they are idle.
    // A refused call returns 0, which is also an ordinary index.
    const auto readers = rhythmLaneReaders (voice, lane, step, -1);
    return Service::RhythmDeviation::laneValue (rhythmDeviationParams (readers, false), currentRhythmPass(), step, 0,
                                                getRhythmPatternLength());
}

int SelkorEngine::rhythmDeviationValueNow (int voice, int lane, int step) const noexcept
{
    if (! isRhythmDeviationVoice (voice) || ! isRhythmDeviationLane (lane))
        return 0;

    const auto readers = rhythmLaneReaders (voice, lane, step, -1);
    // Reads the table at the index the deviation lands on in the current pass, and keeps the
    // result a percentage.
    return std::clamp (readers.percentValue (rhythmLaneTableIndex (voice, lane, step)), 0, 100);
}

// Like rhythmLaneInImpactAt, but the step goes in unwrapped and the stored hit may come from
// another step.
bool SelkorEngine::rhythmLaneInImpactInPass (int voice, int lane, int step, int sourceStep) const noexcept
{
    const auto length = audioSideRhythmLength (*this);

    if (length <= 0)
        return true;

    auto inImpact = true;
    rhythmLaneFires (voice, lane, step, length, currentRhythmPass(), &inImpact, -1, false, sourceStep);
    return inImpact;
}

bool SelkorEngine::liveVoiceStepFlag (int voice, int kind, int step) const noexcept
{
    if (! isRhythmDeviationVoice (voice))
        return false;

    // In a voice of 12 steps, step 14 reads step 2.
    return liveRhythmStepFlag (voice, kind, Utility::floorMod (step, getVoiceLength (voice)));
}

//==============================================================================
namespace
{
    juce::String rhythmDeviationCapitalised (const juce::String& text)
    {
        return text.substring (0, 1).toUpperCase() + text.substring (1);
    }
}

int SelkorEngine::getRhythmDeviationStepValue (int voice, const juce::String& laneName, int step) const
{
    // Only humanize has a value per step that can be read here; the other lanes give 0.
    if (laneName != rhythmLaneRows[rhythmDeviationHumanizeLane])
        return 0;

    return getStepHumanize (rhythmTree(), voice, step);
}

void SelkorEngine::setRhythmDeviationStepValue (int voice, const juce::String& laneName, int step, int value)
{
    // The writer accepts the same single lane as the reader. Steps outside the storage are refused
    // rather than wrapped, so a stray step cannot overwrite another one.
    if (laneName != rhythmLaneRows[rhythmDeviationHumanizeLane] || ! isRhythmDeviationVoice (voice) || step < 0
        || step >= Sequencer::maxSteps)
        return;

    // Clamped before the comparison, so setting 130 on a step that holds 100 counts as no change
    // and leaves no undo entry.
    value = std::clamp (value, 0, 100);
    const auto current = rhythmTree();

    if (current.isValid() && getStepHumanize (current, voice, step) == value)
        return;

    auto rhythm = editableRhythmTree();
    setStepHumanize (rhythm, voice, step, value, &undoManager);
    // Takes the edited tree, so it has to follow the write; it brings the live copy of this one
    // step in line. No undo action is opened here, unlike in the parameter setter.
    mirrorRhythmStep (rhythm, voice, step);
}

int SelkorEngine::getRhythmDeviationParameter (int voice, const juce::String& laneName,
                                               const juce::Identifier& parameter) const
{
    const auto id = selkor::rhythmVoiceParameterId (voice, laneName, parameter.toString());

    // A setting with a parameter of its own is read from there, rounded to a whole number. The
    // tree answers only for settings without one.
    if (id.isNotEmpty())
        if (const auto* value = parameters.getRawParameterValue (id))
            return Utility::nearestInt (value->load());

    return getVoiceDeviationParameter (rhythmTree(), voice, laneName, parameter);
}

void SelkorEngine::setRhythmDeviationParameter (int voice, const juce::String& laneName,
                                                const juce::Identifier& parameter, int value)
{
    const auto id = selkor::rhythmVoiceParameterId (voice, laneName, parameter.toString());
    const auto label = rhythmDeviationCapitalised (laneName) + " " + rhythmDeviationCapitalised (parameter.toString());

    if (id.isNotEmpty())
    {
        if (const auto* current = parameters.getRawParameterValue (id))
        {
            // Compared after rounding, as the getter reports it, so setting the value already
            // shown opens no undo action.
            if (Utility::nearestInt (current->load()) == value)
                return;

            undoManager.beginAction ("rhythm-deviation-param", label);
            setParameterChildValue (id, (float) value);
            // The tree is left alone: the getter prefers the parameter, so a copy in the tree
            // would not be read.
            return;
        }
    }

    // The same no-change test for settings kept in the tree. Without a valid tree there is nothing
    // to compare, and the value is written.
    const auto current = rhythmTree();

    if (current.isValid() && getVoiceDeviationParameter (current, voice, laneName, parameter) == value)
        return;

    // Opened before editableRhythmTree and the write, so the change is grouped under this label.
    undoManager.beginAction ("rhythm-deviation-param", label);
    auto rhythm = editableRhythmTree();
    setVoiceDeviationParameter (rhythm, voice, laneName, parameter, value, &undoManager);

    // The baseline also has a live atomic for each lane, which must follow the tree or the audio
    // side would keep the old value. The voice is checked here because it becomes an index.
    if (parameter == ids::baseline && isRhythmDeviationVoice (voice))
        rhythmSequencer.voices[(size_t) voice].lanes[(size_t) rhythmDeviationLaneNumber (laneName)].baseline.exchange (value);
}

int SelkorEngine::getRhythmDeviationSeed (int voice, const juce::String& laneName) const
{
    // A lane that was never rolled, or a missing tree, reads as seed 0.
    return (int) getVoiceDeviationLane (rhythmTree(), voice, laneName).getProperty (ids::seed, 0);
}

void SelkorEngine::rollRhythmDeviation (int voice, const juce::String& laneName)
{
    undoManager.beginAction ("rhythm-deviation-roll", rhythmDeviationCapitalised (laneName));
    auto rhythm = editableRhythmTree();
    auto lane = getVoiceDeviationLane (rhythm, voice, laneName);

    if (! lane.isValid())
        return;

    const auto seed = freshSeed();
    // The seed is stored next to the table written from it, both through the same undo manager, so
    // undoing a roll brings back the old pair together.
    lane.setProperty (ids::seed, seed, &undoManager);
    writeDeviationTable (lane, seed, &undoManager);
}
