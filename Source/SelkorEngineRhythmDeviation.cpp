/*
 * Works out what a rhythm voice plays at a step once the lane's deviation settings have acted on
 * the stored step value. A query is first turned into a RhythmLaneFrame, which fixes the pass, the
 * step and the base value, and that frame is then evaluated by Service::RhythmDeviation. The reads
 * take the pinned snapshot if there is one and the sequencer's atomics if not. The hit kind of a
 * step is built from separate decisions for the trigger, ratchet and accent lanes. The later
 * methods read and edit the same settings in the parameters or the state tree, with undo.
 */
#include "SelkorEngine.h"

#include "EngineUtilities.h"
#include "Service/DeviationLanes.h"
#include "Service/LaneDeviation.h"
#include "Service/RhythmDeviation.h"
#include "Service/RhythmPattern.h"
#include "Service/RhythmStep.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>
#include <array>
#include <vector>

namespace ids = selkor::ids;

namespace
{
    constexpr int rhythmDeviationLaneCount = RhythmVoiceRecord::numLanes;
    // Must stay the index of the humanize row in rhythmLaneRows, because the step value methods
    // compare lane names against that row.
    constexpr int rhythmDeviationHumanizeLane = 3;

    // Checked before a voice number is used as an index: a negative voice cast to size_t would
    // become a huge one.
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
    int audioSideRhythmLength (const SelkorEngine& engine) noexcept
    {
        const auto* snapshot = engine.pinnedSnapshot();
        return snapshot != nullptr ? snapshot->rhythm.patternLength : engine.rhythmSequencer.patternLength.load();
    }

    /** The voice's own step count when it lies in 1..length, else length. */
    int rhythmDeviationVoiceSteps (const SelkorEngine& engine, int voice, int length) noexcept
    {
        // The voice is not checked here, so callers must have passed it through
        // isRhythmDeviationVoice first.
        const auto* snapshot = engine.pinnedSnapshot();
        const auto own = snapshot != nullptr ? snapshot->rhythm.voices[(size_t) voice].voiceSteps
                                             : engine.rhythmSequencer.voices[(size_t) voice].voiceSteps.load();
        // With a length of 16, an own count of 12 gives 12, while 0 or 20 gives 16.
        return own >= 1 && own <= length ? own : length;
    }

    /** The lane's six settings from the pinned snapshot or the live atomics, each after the
        macros aimed at it, rounded halves to even. */
    Service::RhythmDeviation::Params rhythmDeviationParams (const SelkorEngine::RhythmLaneReaders& readers) noexcept
    {
        // The position in this array is the setting's family number, which also goes to
        // modulatedParameter below. Reordering one without the other would apply a macro to the
        // wrong setting.
        std::array<int, 6> stored {};

        for (size_t family = 0; family < stored.size(); ++family)
            stored[family] = readers.snapshot != nullptr
                           ? readers.snapshot->rhythm.voices[(size_t) readers.voice].lanes[(size_t) readers.laneRow].settings[family]
                           : loadCached (readers.engine.rhythmSequencer.voices[(size_t) readers.voice]
                                             .lanes[(size_t) readers.laneRow].settings[family]);

        Service::RhythmDeviation::Params params;
        params.iterations = readers.modulatedParameter (0, stored[0]);
        params.repeats = readers.modulatedParameter (1, stored[1]);
        params.impact = readers.modulatedParameter (2, stored[2]);
        params.threshold = readers.modulatedParameter (3, stored[3]);
        params.pulses = readers.modulatedParameter (4, stored[4]);
        params.rotation = readers.modulatedParameter (5, stored[5]);
        return params;
    }

    /** What one firing decision evaluates: the lane's readers with the voice's window, the
        settings, the cycle, the pass and step it reads, and the voice's own hit there. */
    struct RhythmLaneFrame
    {
        SelkorEngine::RhythmLaneReaders readers;
        Service::RhythmDeviation::Params params;
        int cycle = 1;       // the rhythm pattern length, the evaluation's window
        int pass = 0;
        int step = 0;
        int played = -1;     // the voice's step the base is read at, -1 for none
        int base = 0;        // 100 or 0 for the flags, the humanize amount for lane 3
        int voiceSteps = 1;  // the voice's length after the zoom
    };

    // Works in two modes. With a position of 0 or more, the pass and step are derived from it and
    // the caller's own are replaced; with a negative one, the caller's pass and step stand.
    // Callers check the voice, the lane and a length of at least 1 beforehand.
    RhythmLaneFrame makeRhythmLaneFrame (const SelkorEngine& engine, int voice, int lane, int step, int length, int pass,
                                         std::int64_t position, bool zoom, int sourceStep) noexcept
    {
        RhythmLaneFrame frame { engine.rhythmLaneReaders (voice, lane, step, -1), {} };
        frame.params = rhythmDeviationParams (frame.readers);

        auto voiceOffset = 0;
        auto voiceSteps = rhythmDeviationVoiceSteps (engine, voice, length);

        // A playback position applies the phrase zoom even when the zoom flag is false. Without
        // either, the offset stays 0 and the whole voice is the window.
        if (position >= 0 || zoom)
            voiceSteps = engine.applyPhraseZoom (voiceSteps, voiceOffset);

        frame.cycle = engine.getRhythmPatternLength();
        auto cycleOffset = 0;
        // At least 1, because the position is divided by it and reduced modulo it below.
        const auto zoomedCycle = std::max (1, engine.applyPhraseZoom (frame.cycle, cycleOffset));

        frame.pass = pass;
        frame.step = step;

        if (position >= 0)
        {
            // With a zoomed cycle of 8 starting at offset 4, position 35 is pass 4 and step 3 + 4
            // = 7.
            frame.pass = (int) (position / zoomedCycle);
            frame.step = (int) (position % zoomedCycle) + cycleOffset;
            // Folds by the pattern length, not by the voice's own count, so the result can lie
            // past a shorter voice: with length 16, position 30 gives step 14.
            // rhythmHitWithHumanize tests for that.
            frame.played = engine.voicePlayStep (voice, position, length);
        }
        else if (voiceSteps > 0)
        {
            // A source step changes just where the base is read; frame.step still places the step
            // in the deviation. With 12 voice steps and no offset, step 14 reads the base at step
            // 2.
            frame.played = Utility::floorMod (sourceStep >= 0 ? sourceStep : step, voiceSteps) + voiceOffset;
        }

        // The readers read the base at the caller's step in the voice's window.
        frame.readers.step = frame.played;
        // The played step is already folded and offset, so the readers get the full step range and
        // no offset; the voice's window would otherwise be applied twice.
        frame.readers.length = Sequencer::maxSteps;
        frame.readers.offset = 0;
        frame.voiceSteps = voiceSteps;
        // Without a step to read, the base is 0, as for a step that is not set.
        frame.base = frame.played >= 0 ? frame.readers.stepValue() : 0;
        return frame;
    }

    // Declared ahead because the function below calls it before its definition.
    bool rhythmFrameFires (const RhythmLaneFrame& frame, bool* inImpact) noexcept;

    /** The decision, with the trig conditions of the pass holding a fired trigger step back
        while the calling thread reads them. */
    bool rhythmFrameFiresAfterConditions (const SelkorEngine& engine, const RhythmLaneFrame& frame,
                                          std::int64_t position, bool* inImpact) noexcept
    {
        // The impact flag is written here, before the conditions are looked at, so a trigger they
        // hold back still reports its impact.
        const auto fires = rhythmFrameFires (frame, inImpact);

        // Conditions concern the trigger lane at a real playback position; queries with position
        // -1 skip them. The test for a positive voice length must come before the modulo.
        if (fires && frame.readers.laneRow == 0 && position >= 0 && frame.voiceSteps > 0
            && SelkorEngine::muteOverlayEnabledForThread()
            && engine.voiceMuteOverlayAt (frame.readers.voice, (int) (position % frame.voiceSteps), frame.voiceSteps,
                                          position))
            return false;

        return fires;
    }

    // Evaluates over the full pattern length in frame.cycle, while the base comes from the voice's
    // own step.
    bool rhythmFrameFires (const RhythmLaneFrame& frame, bool* inImpact) noexcept
    {
        const auto& readers = frame.readers;
        const auto valueAt = [&readers] (int index) noexcept { return readers.percentValueWrapped (index); };
        const auto base = frame.base;
        // Ignores the index it is given: the frame has already chosen the step, so one base serves
        // for the whole evaluation.
        const auto stored = [base] (int) noexcept { return base; };

        const auto result = Service::RhythmDeviation::evaluateLane (frame.params, frame.pass, frame.step, 0, frame.cycle,
                                                                    valueAt, stored);

        if (inImpact != nullptr)
            *inImpact = result.active;

        return result.fires;
    }
}

//==============================================================================
int SelkorEngine::rhythmDeviationLaneNumber (const juce::String& laneName) noexcept
{
    for (int lane = 0; lane < rhythmDeviationLaneCount; ++lane)
        if (laneName == rhythmLaneRows[(size_t) lane])
            return lane;

    // An unknown name also gives lane 0, so the result does not tell whether the name was found.
    return 0;
}

// A position of -1 means that step and pass are used as given, and a source step of -1 means that
// the base is read at step itself.
bool SelkorEngine::rhythmLaneFires (int voice, int lane, int step, int length, int pass, bool* inImpact,
                                    std::int64_t position, bool zoom, int sourceStep) const noexcept
{
    // Set before the range checks, so a rejected request still leaves the caller a defined value.
    if (inImpact != nullptr)
        *inImpact = true;

    if (! isRhythmDeviationVoice (voice) || ! isRhythmDeviationLane (lane) || length < 1)
        return false;

    const auto frame = makeRhythmLaneFrame (*this, voice, lane, step, length, pass, position, zoom, sourceStep);
    return rhythmFrameFiresAfterConditions (*this, frame, position, inImpact);
}

// Builds the same frame as rhythmLaneFires but asks for the deviated amount instead of a decision.
// The trig conditions play no part here.
int SelkorEngine::rhythmLaneValue (int voice, int lane, int step, int length, int pass, int range,
                                   std::int64_t position, bool zoom) const noexcept
{
    if (! isRhythmDeviationVoice (voice) || ! isRhythmDeviationLane (lane) || length < 1)
        return 0;

    const auto frame = makeRhythmLaneFrame (*this, voice, lane, step, length, pass, position, zoom, -1);
    const auto& readers = frame.readers;
    const auto valueAt = [&readers] (int index) noexcept { return readers.percentValueWrapped (index); };
    const auto base = frame.base;
    const auto stored = [base] (int) noexcept { return base; };

    return Service::RhythmDeviation::deviatedValue (frame.params, frame.pass, frame.step, 0, frame.cycle, range, valueAt,
                                                    stored);
}

// Takes the pass from the first source that applies: the shared transport for a passive standalone
// member, then the running rhythm clock, then the stored pass. The first two count whole zoomed
// pattern lengths, so position 35 with a length of 16 is pass 2.
int SelkorEngine::currentRhythmPass() const noexcept
{
    auto offset = 0;
    const auto length = std::max (1, applyPhraseZoom (getRhythmPatternLength(), offset));

    if (isPassiveStandaloneMember())
    {
        const auto shared = readBondTransport();

        // If the shared transport is invalid or stopped, control falls through to this instance's
        // own clock.
        if (shared.valid && shared.playing)
            return (int) (shared.stepCounter / (std::uint64_t) length);
    }

    // The rhythm clock's own steps: its speed may differ from the melodic clock's.
    if (isTransportRunning())
        return std::max (0, getRhythmPlayPosition()) / length;

    return std::max (0, currentPass.load());
}

// Answers for the current pass through the phrase zoom. With position -1 the trig conditions are
// left out.
bool SelkorEngine::rhythmLaneFiresAt (int voice, int lane, int step) const noexcept
{
    const auto length = audioSideRhythmLength (*this);

    if (length <= 0)
        return false;

    // Folding accepts steps outside the pattern: with length 16, step -1 becomes 15 and step 18
    // becomes 2.
    return rhythmLaneFires (voice, lane, Utility::floorMod (step, length), length, currentRhythmPass(), nullptr, -1,
                            true, -1);
}

// Wants just the impact flag, so the firing result is dropped. Without a pattern it answers true,
// where the firing queries answer false.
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

// Unlike rhythmLaneFiresAt, this neither folds the step nor applies the zoom, and it lets the base
// come from another step.
bool SelkorEngine::rhythmLaneFiresInPass (int voice, int lane, int step, int sourceStep) const noexcept
{
    const auto length = audioSideRhythmLength (*this);

    if (length <= 0)
        return false;

    return rhythmLaneFires (voice, lane, step, length, currentRhythmPass(), nullptr, -1, false, sourceStep);
}

// Returns 0 for no hit, 1 for a plain hit, 2 when the accent lane fires and 5 when the ratchet
// lane fires.
int SelkorEngine::rhythmHitKindAt (int voice, int step) const noexcept
{
    const auto length = audioSideRhythmLength (*this);

    if (length <= 0 || ! isRhythmDeviationVoice (voice))
        return 0;

    const auto pass = std::max (0, getPlayPosition (getPatternStepsAtLeastOne (true)));
    return rhythmHitWithHumanize (voice, Utility::floorMod (step, length), length, pass, nullptr, nullptr, -1, true);
}

int SelkorEngine::rhythmHitWithHumanize (int voice, int step, int length, int pass, bool* humanized, double* amount,
                                         std::int64_t position, bool zoom) const noexcept
{
    // Both outputs are cleared first, so the early returns below leave them defined.
    if (humanized != nullptr)
        *humanized = false;

    if (amount != nullptr)
        *amount = 0.0;

    if (length <= 0 || ! isRhythmDeviationVoice (voice))
        return 0;

    step = Utility::floorMod (step, length);

    // Worked out before the trigger is tested, so the outputs can be non-zero for a step that
    // returns 0. Callers that pass neither pointer skip this evaluation.
    if (humanized != nullptr || amount != nullptr)
    {
        // The range of 101 covers the values 0 to 100, and the clamp holds the result there.
        const auto value = std::clamp (rhythmLaneValue (voice, rhythmDeviationHumanizeLane, step, length, pass, 101,
                                                        position, zoom),
                                       0, 100);
        const auto* snapshot = pinnedSnapshot();
        const auto setting = snapshot != nullptr ? snapshot->global.humanizeAmount
                                                 : loadCached (cachedValues.humanizeAmount);

        if (humanized != nullptr)
            *humanized = value > 0;

        // The result runs from 0.0 to 2.0: a setting of 50 and a step value of 80 give 0.5 * 0.8 *
        // 2 = 0.8.
        if (amount != nullptr)
            *amount = (double) std::clamp (setting, 0, 100) / 100.0 * (double) value / 100.0 * 2.0;
    }

    // A played step past the voice's own length (against the published pattern) has no hit.
    const auto trigger = makeRhythmLaneFrame (*this, voice, 0, step, length, pass, position, zoom, -1);
    const auto* snapshot = pinnedSnapshot();
    const auto own = snapshot != nullptr ? snapshot->rhythm.voices[(size_t) voice].voiceSteps
                                         : rhythmSequencer.voices[(size_t) voice].voiceSteps.load();

    // The frame folded the position by the length passed in, so the limit is taken again from the
    // voice's own count.
    if (trigger.played < 0 || trigger.played >= RhythmStepCache::voiceStepCount (own, audioSideRhythmLength (*this)))
        return 0;

    // The trigger decides first: if it does not fire, the accent and ratchet lanes are not
    // evaluated.
    if (! rhythmFrameFiresAfterConditions (*this, trigger, position, nullptr))
        return 0;

    // Tested before lane 1, so a step on which both lanes fire is reported as 5, not 2.
    if (rhythmLaneFires (voice, 2, step, length, pass, nullptr, position, zoom, -1))
        return 5;

    return rhythmLaneFires (voice, 1, step, length, pass, nullptr, position, zoom, -1) ? 2 : 1;
}

// Counts hits after deviation, so a voice with stored triggers can still answer false, and the
// answer can change as playback moves on. The scan stops at the first hit.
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

// Reads the stored trigger flags without deviation or zoom, unlike voiceHasPlayedHits.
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

// Reads a stored flag as it is, with kind 0 to 3 for trigger, accent, ratchet and humanize. A
// value above 0 counts as set, so a humanize amount of 30 is true.
bool SelkorEngine::liveRhythmStepFlag (int voice, int kind, int step) const noexcept
{
    if (! isRhythmDeviationVoice (voice) || kind < 0 || kind >= rhythmDeviationLaneCount)
        return false;

    // Folds by the storage size, not by the pattern or voice length; liveVoiceStepFlag folds to
    // the voice first.
    const auto index = (size_t) Utility::floorMod (step, Sequencer::maxSteps);

    if (const auto* snapshot = pinnedSnapshot())
    {
        const auto& s = snapshot->rhythm.voices[(size_t) voice].steps[index];
        // The order must match the rows table below, or the same kind would read different lanes
        // with and without a snapshot.
        const int values[] = { s.trig, s.accent, s.ratchet, s.humanize };
        return values[kind] > 0;
    }

    // Translates the kind into the record's row, so the two numberings need not agree.
    static constexpr int rows[] = { RhythmVoiceRecord::trig, RhythmVoiceRecord::accent, RhythmVoiceRecord::ratchet,
                                    RhythmVoiceRecord::humanize };
    return rhythmSequencer.voices[(size_t) voice].steps[index][(size_t) rows[kind]].load() > 0;
}

// The offset is optional for callers, but applyPhraseZoom needs a variable to write to, hence the
// local start.
int SelkorEngine::getZoomedVoiceLength (int voice, int* offset) const noexcept
{
    auto start = 0;
    const auto length = applyPhraseZoom (getVoiceLength (voice), start);

    if (offset != nullptr)
        *offset = start;

    return length;
}

//==============================================================================
int SelkorEngine::rhythmLaneTableIndex (int voice, int lane, int step) const noexcept
{
    // Without a pattern there is no cycle to evaluate over, so the index is 0.
    if (audioSideRhythmLength (*this) <= 0 || ! isRhythmDeviationVoice (voice) || ! isRhythmDeviationLane (lane))
        return 0;

    const auto readers = rhythmLaneReaders (voice, lane, step, -1);
    // Evaluates the settings alone: the step's stored value is not read, and the cycle is the
    // unzoomed pattern length.
    return Service::RhythmDeviation::laneValue (rhythmDeviationParams (readers), currentRhythmPass(), step, 0,
                                                getRhythmPatternLength());
}

// Chains two lookups: the settings choose a table index for the current pass, and the lane's
// percent value at that index is the result, held to 0 to 100.
int SelkorEngine::rhythmDeviationValueNow (int voice, int lane, int step) const noexcept
{
    if (! isRhythmDeviationVoice (voice) || ! isRhythmDeviationLane (lane))
        return 0;

    const auto readers = rhythmLaneReaders (voice, lane, step, -1);
    return std::clamp (readers.percentValue (rhythmLaneTableIndex (voice, lane, step)), 0, 100);
}

// The counterpart of rhythmLaneInImpactAt for a step that is taken unfolded and may read its base
// elsewhere. No pattern again counts as in impact.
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

    // getVoiceLength returns at least 1, so the fold has a valid divisor. For a voice of 12 steps,
    // step 14 reads step 2. The kind is checked by the called method.
    return liveRhythmStepFlag (voice, kind, Utility::floorMod (step, getVoiceLength (voice)));
}

//==============================================================================
namespace
{
    // Makes the undo labels. An empty text stays empty, as both substrings are then empty.
    juce::String rhythmDeviationCapitalised (const juce::String& text)
    {
        return text.substring (0, 1).toUpperCase() + text.substring (1);
    }
}

int SelkorEngine::getRhythmDeviationStepValue (int voice, const juce::String& laneName, int step) const
{
    // Humanize is the one lane with a step value here; other lane names read as 0.
    if (laneName != rhythmLaneRows[rhythmDeviationHumanizeLane])
        return 0;

    return getStepHumanize (rhythmTree(), voice, step);
}

void SelkorEngine::setRhythmDeviationStepValue (int voice, const juce::String& laneName, int step, int value)
{
    // A step outside the storage is rejected, not folded as in the live reads, so an edit cannot
    // land on a different step.
    if (laneName != rhythmLaneRows[rhythmDeviationHumanizeLane] || ! isRhythmDeviationVoice (voice) || step < 0
        || step >= Sequencer::maxSteps)
        return;

    value = std::clamp (value, 0, 100);
    const auto current = rhythmTree();

    // An unchanged value returns before the editable tree is requested, so it adds no undo step.
    // The comparison uses the clamped value: 120 on a step already at 100 changes nothing.
    if (current.isValid() && getStepHumanize (current, voice, step) == value)
        return;

    auto rhythm = editableRhythmTree();
    setStepHumanize (rhythm, voice, step, value, &undoManager);
    // Must follow the write, because it is handed the tree that has just been changed.
    mirrorRhythmStep (rhythm, voice, step);
}

// A setting with a parameter of its own is read from there, and other settings come from the
// rhythm tree. The parameter holds a float, so it is rounded to the nearest integer.
int SelkorEngine::getRhythmDeviationParameter (int voice, const juce::String& laneName,
                                               const juce::Identifier& parameter) const
{
    const auto id = selkor::rhythmVoiceParameterId (voice, laneName, parameter.toString());

    if (id.isNotEmpty())
        if (const auto* value = parameters.getRawParameterValue (id))
            return Utility::nearestInt (value->load());

    return getVoiceDeviationParameter (rhythmTree(), voice, laneName, parameter);
}

// Writes to the same place getRhythmDeviationParameter reads from, the parameter if it exists and
// otherwise the tree, so a value set here is the one read back.
void SelkorEngine::setRhythmDeviationParameter (int voice, const juce::String& laneName,
                                                const juce::Identifier& parameter, int value)
{
    const auto id = selkor::rhythmVoiceParameterId (voice, laneName, parameter.toString());
    const auto label = rhythmDeviationCapitalised (laneName) + " " + rhythmDeviationCapitalised (parameter.toString());

    if (id.isNotEmpty())
    {
        if (const auto* current = parameters.getRawParameterValue (id))
        {
            // Compared before the undo action is opened, so setting the same value again leaves no
            // entry in the history.
            if (Utility::nearestInt (current->load()) == value)
                return;

            undoManager.beginAction ("rhythm-deviation-param", label);
            setParameterChildValue (id, (float) value);
            return;
        }
    }

    const auto current = rhythmTree();

    if (current.isValid() && getVoiceDeviationParameter (current, voice, laneName, parameter) == value)
        return;

    // Opened before the editable tree is fetched, so the tree write below belongs to this action.
    undoManager.beginAction ("rhythm-deviation-param", label);
    auto rhythm = editableRhythmTree();
    setVoiceDeviationParameter (rhythm, voice, laneName, parameter, value, &undoManager);

    // Baseline is also stored straight into the sequencer's atomic, where a live read finds it.
    // The voice check guards the index, since the tree write above does not depend on it.
    if (parameter == ids::baseline && isRhythmDeviationVoice (voice))
        rhythmSequencer.voices[(size_t) voice].lanes[(size_t) rhythmDeviationLaneNumber (laneName)].baseline.exchange (value);
}

// A lane without a seed, or no lane at all, reads as 0.
int SelkorEngine::getRhythmDeviationSeed (int voice, const juce::String& laneName) const
{
    return (int) getVoiceDeviationLane (rhythmTree(), voice, laneName).getProperty (ids::seed, 0);
}

// Gives the lane a new seed and refills its steps from it. Both are written under one undo action,
// so seed and values go back together.
void SelkorEngine::rollRhythmDeviation (int voice, const juce::String& laneName)
{
    undoManager.beginAction ("rhythm-deviation-roll", rhythmDeviationCapitalised (laneName));
    auto rhythm = editableRhythmTree();
    auto lane = getVoiceDeviationLane (rhythm, voice, laneName);

    if (! lane.isValid())
        return;

    const auto seed = freshSeed();
    lane.setProperty (ids::seed, seed, &undoManager);

    std::vector<int> table ((size_t) percentTableSize);
    // The buffer must hold percentTableSize values before the call, as only a raw pointer is
    // passed.
    fillPercentTable (seed, table.data());

    // Only the steps the lane has: the republish keeps its length, the roll only its values.
    int index = 0;

    for (auto child : lane)
    {
        // Other children are passed over without advancing the index, so they use up no table
        // value.
        if (! child.hasType (ids::step))
            continue;

        // Steps beyond the table's size keep their old values.
        if (index >= percentTableSize)
            break;

        // The child is a handle to the lane's own node, so this changes the state tree and not a
        // copy.
        child.setProperty (ids::value, table[(size_t) index++], &undoManager);
    }
}
