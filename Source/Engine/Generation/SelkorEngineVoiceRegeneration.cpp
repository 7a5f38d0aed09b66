/*
 * Refills one rhythm lane from a trained model, blanks a lane, or moves timing between swing and
 * per-step micro offsets. Apart from the melodic lane, which hands finished records to
 * writeLineIntoVoice, an edit opens an undo action, changes the pattern tree, then brings the live
 * sequencer record in line, by a publish call or by direct exchanges, and lastly raises the flag
 * that refreshes the panels. Tree and record hold the same steps twice, so a change to one needs
 * its match in the other. The two queries at the end answer from name lists cached per training
 * set.
 */
#include "SelkorEngine.h"
#include "Sequencer/StepArithmetic.h"
#include "Service/Models/RhythmModel.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"
#include "Service/Models/TrainedModelFiles.h"
#include "Service/Models/TrainedRhythmGeneration.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>
#include <vector>

namespace
{
    constexpr int regenerationMaxSteps = 128;
    // One step is 384 micro units, so the range -192 to 191 used below is half a step early to
    // just under half a step late.
    constexpr double regenerationMicroPerStep = 384.0;

    /** min (pattern length, 128), or 0 for a pattern without steps. */
    int regenerationPlayedSteps (const juce::ValueTree& rhythm)
    {
        // The lower limit also turns a negative step count into 0, which lets the loops below run
        // zero times.
        return juce::jlimit (0, regenerationMaxSteps, getPatternSteps (rhythm));
    }

    /** The voice's own step count when it lies in 1..played, else played. */
    int regenerationVoiceLength (const juce::ValueTree& rhythm, int voice, int played)
    {
        const auto own = getVoiceSteps (rhythm, voice);
        return own >= 1 && own <= played ? own : played;
    }

    /** Reads the current training set's rhythm model into the cache when the cache was read for
        another set; a model that cannot be read leaves the list empty. */
    void regenerationRefreshModelNames (SelkorEngine::TrainedModelNames& cache, const juce::String& trainingSet,
                                        bool columns)
    {
        // The cache is keyed by the set's name alone, not by the columns flag, so instrument names
        // and style names need a cache object each.
        if (cache.trainingSet == trainingSet)
            return;

        // Stored before the load, so a model that fails to read is not tried again on every query,
        // only once the set's name changes.
        cache.trainingSet = trainingSet;
        cache.names.clear();

        selkor::RhythmModel model;

        if (model.loadFromFile (selkor::rhythmModelFile (trainingSet)))
        {
            cache.names = columns ? model.getColumnNames() : model.getStyleNames();
            cache.names.removeEmptyStrings (false);
        }
    }
}

void SelkorEngine::regenerateRhythmVoice (int voice, bool continueLine)
{
    if (voice < 0 || voice >= numRhythmVoices)
        return;

    const auto instrument = getVoiceInstrument (voice);

    if (instrument == "POLY")
    {
        postToast (Toast::information, "A POLY lane has no generator yet",
                   "A POLY lane holds a whole chord on each step. Nothing generates one yet, so its content comes "
                   "from Freeze chord here.");
        return;
    }

    // Leaves before the lock and the undo action below, which belong to the trigger lane path.
    if (instrument == "MONO")
    {
        regenerateMonoLane (voice);
        return;
    }

    const juce::ScopedLock lock (crossThread.laneLock);
    undoManager.beginAction (continueLine ? "rhythm-voice-continue" : "rhythm-voice-regen", getVoiceDisplayName (voice));

    auto rhythm = editableRhythmTree();
    const auto played = regenerationPlayedSteps (rhythm);
    const auto length = regenerationVoiceLength (rhythm, voice, played);

    // The model rewrites the whole voice; the steps beyond its own length are not its to change.
    struct KeptHit { bool trig, accent, ratchet; };
    std::vector<KeptHit> kept;

    // With a length of 12 and 16 played steps, steps 12 to 15 land in kept[0] to kept[3]; a voice
    // as long as the pattern keeps nothing.
    for (int n = length; n < played; ++n)
        kept.push_back ({ getStepTrig (rhythm, voice, n), getStepAccent (rhythm, voice, n), getStepRatchet (rhythm, voice, n) });

    if (! selkor::regenerateTrainedVoice (rhythm, voice, configuration.temperature, selkor::trainedRhythmContextLength,
                                         getRhythmStyleSetting(), continueLine, &undoManager, getRhythmTrainingSet()))
        return;

    // Runs only after the model succeeded, and puts the saved hits back before the voice is
    // published, so the sequencer gets the final content.
    for (int n = length; n < played; ++n)
    {
        const auto& hit = kept[(size_t) (n - length)];
        setStepTrig (rhythm, voice, n, hit.trig, &undoManager);
        setStepAccent (rhythm, voice, n, hit.accent, &undoManager);
        setStepRatchet (rhythm, voice, n, hit.ratchet, &undoManager);
    }

    clearVoiceStepExtras (rhythm, voice, &undoManager);
    clearVoiceMicro (rhythm, voice, &undoManager);
    publishRhythmVoiceSteps (rhythm, voice);
    crossThread.panelsRefreshPending.exchange (true);
}

// Maps a sampled note to the lane's note in three stages: move its pitch class to the chosen root,
// snap it to the scale, then transpose and fold into 0..127. The root and scale choices count
// downwards, so choice 11 is key 0 and choice 0 is key 11. A choice outside its range skips that
// stage.
int SelkorEngine::monoLaneNote (int sampledNote, int rootKeyChoice, int patternRootKey, int scaleMode,
                                int scaleKeyChoice, int transposeChoice,
                                const std::array<selkor::ScaleRow, selkor::numScales>& scales) noexcept
{
    const auto sampled = juce::jlimit (0, 127, sampledNote);
    auto pitchClass = sampled % 12;

    // Example: sampled note 38 has pitch class 2; with choice 11 and pattern root 2 the result is
    // 11 - 11 + 2 - 2 = 0.
    if (rootKeyChoice >= 0 && rootKeyChoice <= 11)
        pitchClass = (int) Utility::floorMod ((std::int64_t) (11 - rootKeyChoice) + pitchClass - patternRootKey, 12);

    if (scaleMode >= 0 && scaleMode < selkor::numScales && scaleKeyChoice >= 0 && scaleKeyChoice <= 11)
    {
        const auto key = 11 - scaleKeyChoice;
        // The row is indexed by distance above the scale key and gives a distance above that key,
        // so the key is taken off before the lookup and added back after it.
        const auto tone = scales[(size_t) scaleMode][(size_t) Utility::floorMod (pitchClass - key, 12)];
        pitchClass = (int) Utility::floorMod ((std::int64_t) key + tone, 12);
    }

    // The octave comes from the sampled note, so a pitch class that wraps from 11 to 0 drops
    // within that octave instead of climbing. A transpose choice of 36 means no shift, and 24
    // means 12 semitones up.
    auto note = (std::int64_t) (sampled / 12) * 12 + pitchClass + (36 - (std::int64_t) transposeChoice);

    // Folds by whole octaves, keeping the pitch class: 130 becomes 118 and -3 becomes 9. High
    // notes land in 116..127, low ones in 0..11.
    if (note >= 128)
        note = Utility::floorMod (note - 116, 12) + 116;
    else if (note < 0)
        note = 11 - Utility::floorMod (11 - note, 12);

    return (int) note;
}

// Samples the whole line first and builds the records aside, so a failed roll returns before the
// lane is touched.
void SelkorEngine::regenerateMonoLane (int voice)
{
    if (voice < 0 || voice >= numRhythmVoices)
        return;

    auto rhythm = editableRhythmTree();
    // At least one step is asked for, even when the pattern has none, which also keeps count at 1
    // or more.
    const auto played = std::max (1, regenerationPlayedSteps (rhythm));
    const auto count = regenerationVoiceLength (rhythm, voice, played);

    std::vector<selkor::MelodicToken> tokens;
    juce::String letter;

    if (! selkor::sampleMelodicModel (configuration.training, count, configuration.temperature, tokens, letter, 0) || tokens.empty())
    {
        postToast (Toast::warning, "No line for this lane",
                   "The melodic model produced nothing for the current training, so the lane is unchanged.");
        return;
    }

    const auto& live = melodicSequencer;
    std::vector<VoiceStep> records ((size_t) count);

    // Bounded by both sizes: surplus tokens are ignored, and steps without a token keep their
    // default record, as muted ones do.
    for (size_t i = 0; i < tokens.size() && i < records.size(); ++i)
    {
        const auto& token = tokens[i];

        if (token.mute != 0)
            continue;

        auto& record = records[i];
        record.active = true;
        record.note = monoLaneNote (token.note, loadCached (live.noteRootKey), loadCached (live.patternRootKey),
                                    loadCached (live.scaleMode), loadCached (live.scaleKey),
                                    loadCached (live.noteTranspose), configuration.scaleTable);
        record.accent = token.accent != 0;
        record.velocity = record.accent ? 110 : 80;
        record.length = token.slide != 0 ? 110 : 50;
        record.origin = 0;
    }

    writeLineIntoVoice (records, voice, {});
}

// Clears the voice's own steps in the tree, lifts a freeze, then clears the live record to match.
void SelkorEngine::clearRhythmVoice (int voice)
{
    if (voice < 0 || voice >= numRhythmVoices)
        return;

    const juce::ScopedLock lock (crossThread.laneLock);

    if (! rhythmTree().isValid())
        return;

    undoManager.beginAction ("rhythm-voice-clear", getVoiceDisplayName (voice));

    auto rhythm = editableRhythmTree();
    const auto played = regenerationPlayedSteps (rhythm);
    const auto length = regenerationVoiceLength (rhythm, voice, played);

    for (int n = 0; n < length; ++n)
    {
        setStepTrig (rhythm, voice, n, false, &undoManager);
        setStepAccent (rhythm, voice, n, false, &undoManager);
        setStepRatchet (rhythm, voice, n, false, &undoManager);
        setStepHumanize (rhythm, voice, n, 0, &undoManager);
        setStepMicro (rhythm, voice, n, 0, &undoManager);
        // Notes are cleared to -1 because 0 is a valid note number.
        setStepNote (rhythm, voice, n, -1, &undoManager);
        setStepVelocity (rhythm, voice, n, 0, &undoManager);
        setStepLength (rhythm, voice, n, 0, &undoManager);
    }

    auto& record = rhythmSequencer.voices[(size_t) voice];
    // Read before the frozen flag is reset below; a label starting with FRZ counts as frozen too.
    // Only such a voice loses its label and channel.
    const auto wasFrozen = isVoiceFrozen (rhythm, voice) != 0 || getVoiceLabel (rhythm, voice).startsWith ("FRZ");

    setVoiceFrozen (rhythm, voice, 0, &undoManager);
    record.frozen.exchange (0);

    if (wasFrozen)
    {
        ::setVoiceLabel (rhythm, voice, {}, &undoManager);
        setVoiceChannel (rhythm, voice, 0, &undoManager);
        record.settings[RhythmVoiceRecord::channel].exchange (0);
        updateUsedChannelMask (-1);
    }

    // The steps beyond the voice's own length still play as they are.
    using R = RhythmVoiceRecord;

    for (int n = 0; n < Sequencer::maxSteps; ++n)
    {
        // With length 12 and 16 played steps, the record is cleared at 0 to 11 and from 16 up,
        // while 12 to 15 stay, as they do in the tree.
        if (n >= length && n < played)
            continue;

        auto& step = record.steps[(size_t) n];

        for (const auto value : { R::trig, R::accent, R::ratchet, R::humanize, R::micro, R::velocity, R::length })
            step[(size_t) value].exchange (0);

        step[R::stepNote].exchange (-1);
    }

    // Raised after the record's values are stored, so a rebuild that answers these flags finds the
    // cleared steps.
    crossThread.rhythmStepCacheDirty.exchange (true);
    crossThread.snapshotRebuildRequested.exchange (true);
    crossThread.panelsRefreshPending.exchange (true);
}

void SelkorEngine::clearRhythmVoiceMicro (int voice)
{
    if (voice < 0 || voice >= numRhythmVoices || ! rhythmTree().isValid())
        return;

    undoManager.beginAction ("rhythm-micro-clear", {});

    auto rhythm = editableRhythmTree();
    const auto played = regenerationPlayedSteps (rhythm);
    auto& record = rhythmSequencer.voices[(size_t) voice];

    // Covers the whole played pattern, not just the voice's own length, in both the tree and the
    // live record.
    for (int n = 0; n < played; ++n)
    {
        setStepMicro (rhythm, voice, n, 0, &undoManager);
        record.steps[(size_t) n][RhythmVoiceRecord::micro].exchange (0);
    }

    crossThread.rhythmStepCacheDirty.exchange (true);
    crossThread.snapshotRebuildRequested.exchange (true);
    crossThread.panelsRefreshPending.exchange (true);
}

// Bakes each voice's swing and nudge into its steps' micro offsets, then neutralises both controls
// so that the delay is not applied twice.
void SelkorEngine::freezeSwingToMicro()
{
    auto rhythm = rhythmTree();

    if (! rhythm.isValid() || ::getPatternSteps (rhythm) <= 0)
        return;

    const auto globalSwing = modulatedParameterValue ("RHYTHM:SWING", loadCached (rhythmSequencer.swing));
    const auto grid = loadCached (rhythmSequencer.swingGrid);
    const auto played = regenerationPlayedSteps (rhythm);

    undoManager.beginAction ("rhythm-freeze-swing-to-micro", {});

    for (int voice = 0; voice < numRhythmVoices; ++voice)
    {
        const auto own = ::getVoiceSwing (rhythm, voice);
        // A voice swing below 1 means the voice follows the global one.
        const auto swing = own >= 1 ? (float) own : globalSwing;
        const auto nudge = juce::jlimit (-16, 16, ::getVoiceNudge (rhythm, voice));

        for (int n = 0; n < played; ++n)
        {
            // Nudge is in hundredths of a step: on a step without swing delay, a nudge of 8 gives
            // 0.08 * 384 = 30.72, rounded to 31 micro units.
            const auto delay = (double) swingOffset (n, 0, swing, grid) + nudge / 100.0;
            const auto offset = Utility::nearestInt (delay * regenerationMicroPerStep);
            // Added to the micro already there, so hand-placed timing survives unless the sum
            // reaches the limits.
            setStepMicro (rhythm, voice, n, juce::jlimit (-192, 191, getStepMicro (rhythm, voice, n) + offset), &undoManager);
        }

        ::setVoiceSwing (rhythm, voice, 0, &undoManager);
        ::setVoiceNudge (rhythm, voice, 0, &undoManager);
    }

    // 50 is straight time. It is reset only after the loop, which used the earlier reading for
    // voices without their own swing.
    setParameterChildValue ("RHYTHM:SWING", 50.0f);
    publishRhythmPattern (-1);
    crossThread.panelsRefreshPending.exchange (true);
}

// Turns micro offsets back into one swing and one nudge per voice by averaging the triggered
// steps, so differences between single hits are not kept.
void SelkorEngine::thawMicroToSwing()
{
    auto rhythm = rhythmTree();

    if (! rhythm.isValid() || ::getPatternSteps (rhythm) <= 0)
        return;

    const auto sixteenths = loadCached (rhythmSequencer.swingGrid) == 1;
    const auto played = regenerationPlayedSteps (rhythm);

    undoManager.beginAction ("rhythm-thaw-micro-to-swing", {});

    for (int voice = 0; voice < numRhythmVoices; ++voice)
    {
        double onSum = 0.0, offSum = 0.0;
        int onCount = 0, offCount = 0;

        for (int n = 0; n < played; ++n)
        {
            if (! getStepTrig (rhythm, voice, n))
                continue;

            // On the sixteenth grid the off-beats are the odd steps; otherwise they are steps 2,
            // 6, 10 and so on, and the rest count as on-beats.
            const auto offBeat = sixteenths ? n % 2 == 1 : n % 4 == 2;
            const auto delay = getStepMicro (rhythm, voice, n) / regenerationMicroPerStep;
            (offBeat ? offSum : onSum) += delay;
            ++(offBeat ? offCount : onCount);
        }

        // A voice without hits offers nothing to measure and keeps its micro, swing and nudge.
        if (onCount + offCount == 0)
            continue;

        const auto on = onCount > 0 ? onSum / onCount : 0.0;
        const auto off = offCount > 0 ? offSum / offCount : 0.0;
        const auto span = sixteenths ? 1.0 : 2.0;
        // The off-beat's extra delay over the on-beat sets the swing: on sixteenths, on 0 and off
        // 0.32 give 1.32 * 50 = 66. The other grid halves the delay first, its off-beat being two
        // steps on. A result of 50 is stored as 0, so the voice then follows the global swing.
        const auto swing = offCount == 0 ? 50 : juce::jlimit (25, 75, Utility::nearestInt (((off - on) / span + 1.0) * 50.0));
        // The on-beat average is the shift shared by the whole voice: 0.05 of a step becomes a
        // nudge of 5.
        const auto nudge = juce::jlimit (-16, 16, Utility::nearestInt (on * 100.0));

        ::setVoiceSwing (rhythm, voice, swing == 50 ? 0 : swing, &undoManager);
        ::setVoiceNudge (rhythm, voice, nudge, &undoManager);

        // Silent steps are cleared as well, since swing and nudge now carry the timing.
        for (int n = 0; n < played; ++n)
            setStepMicro (rhythm, voice, n, 0, &undoManager);
    }

    publishRhythmPattern (-1);
    crossThread.panelsRefreshPending.exchange (true);
}

bool SelkorEngine::isInstrumentTrained (const juce::String& instrument)
{
    if (instrument.isEmpty())
        return false;

    regenerationRefreshModelNames (messageThread.trainedInstrumentNames, getRhythmTrainingSet(), true);
    return messageThread.trainedInstrumentNames.names.contains (instrument);
}

juce::StringArray SelkorEngine::trainedStyleNames()
{
    regenerationRefreshModelNames (messageThread.trainedStyleNameList, getRhythmTrainingSet(), false);

    // The fallback covers both an unreadable model and one without named styles, so callers get at
    // least one entry.
    if (messageThread.trainedStyleNameList.names.isEmpty())
        return { "all" };

    return messageThread.trainedStyleNameList.names;
}
