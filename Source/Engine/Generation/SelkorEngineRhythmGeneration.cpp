/*
 * Runs the rhythm grammar for one style and writes the result into the rhythm part of the engine's
 * state. generateRhythmGrammar settles style, seed and step count, lets the grammar fill role
 * tracks, places those roles on voices, then rewrites each visible voice step by step through the
 * helpers above it. Millisecond timing and swing are folded into each step's stored micro-timing,
 * so the voices' own swing and nudge are zeroed. Step writes happen under the lane lock, inside
 * one undo action and only after the grammar has succeeded. Seed, report and story are stored
 * beside the pattern, and the audio side and panels are told last.
 */
#include "SelkorEngine.h"
#include "Service/RhythmGrammar/RhythmGenerationReport.h"
#include "Sequencer/StepArithmetic.h"
#include "Service/Patterns/DetachedNodes.h"
#include "Service/Patterns/DrumVoiceTables.h"
#include "Service/Generation/GenerationSnapshot.h"
#include "Service/RhythmGrammar/RhythmGrammar.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/RhythmGrammar/RhythmRolePlacement.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"
#include "Service/Styles/StyleLoader.h"
#include "Service/Styles/StyleJsonLookups.h"
#include "Utility/IntegerArithmetic.h"

#include <array>

namespace ids = selkor::ids;

namespace
{
    constexpr const char* rhythmGenerationLaneNames[] { "trigger", "accent", "ratchet", "humanize" };

    /** Micro-timing is stored in 1/384 of a step within -192..191: half a step early is the
        furthest a step may reach, half a step late already belongs to the next one. */
    constexpr int rhythmGenerationMicroUnits = 384;
    constexpr int rhythmGenerationMicroLowest = -192;
    constexpr int rhythmGenerationMicroHighest = 191;

    /** How one run turns milliseconds and swing into stored micro-timing. */
    struct RhythmGenerationTiming
    {
        // Length of a sixteenth: the default is its length at 120 BPM, 60000 / (120 * 4) = 125 ms.
        double stepMs = 125.0;
        int swingGrid = 1;
    };

    /** The stored micro of a hit; clamped is raised when the value had to be held to half a step. */
    int rhythmGenerationMicro (const RhythmGenerationTiming& timing, const Service::RhythmGrammar::RoleTrack& track,
                               int step, bool& clamped)
    {
        // Swing 50 is straight and adds nothing. Any other swing gives an offset in steps, the
        // same unit as the milliseconds once they are divided by stepMs, so the two can be summed
        // before scaling.
        const auto swingFraction = track.swing == 50 ? 0.0
                                                     : (double) swingOffset (step, 0, (float) track.swing, timing.swingGrid);
        // For example, 10 ms late with a 125 ms step and no swing is 0.08 of a step, 0.08 * 384 =
        // 30.72, stored as 31.
        const auto micro = Utility::nearestInt ((track.timingMs[(size_t) step] / timing.stepMs + swingFraction)
                                                * rhythmGenerationMicroUnits);
        // The range is lopsided by one: exactly half a step late gives 192, which is held to 191
        // and counts as clamped, while half a step early gives -192 and passes unchanged.
        const auto held = juce::jlimit (rhythmGenerationMicroLowest, rhythmGenerationMicroHighest, micro);
        clamped = held != micro;
        return held;
    }

    /** The step's own note: a named drum, else the voice's note moved by the offset, else none. */
    int rhythmGenerationNote (const Service::RhythmGrammar::RoleTrack& track, int step, int voiceNote)
    {
        const auto i = (size_t) step;

        // A drum name wins over an offset, so a step that has both ignores the offset.
        if (track.noteName[i].isNotEmpty())
            return Service::drumVoiceNote (track.noteName[i]);

        // The result is kept inside the MIDI note range: voice note 120 with offset 12 gives 132
        // and is stored as 127.
        if (track.noteOffset[i] != 0)
            return juce::jlimit (0, 127, voiceNote + track.noteOffset[i]);

        return -1;
    }

    /** A step of a voice that no role of the run took: silent, on time, with the voice's note. */
    void rhythmGenerationWriteSilentStep (juce::ValueTree& step, juce::UndoManager* undo)
    {
        // Velocity, probability and ratio are left as they are; with the trigger off, only the
        // marks listed here are reset.
        writeStepTrig (step, false, undo);
        writeStepAccent (step, false, undo);
        writeStepRatchet (step, false, undo);
        writeStepCondition (step, 0, undo);
        writeStepNote (step, -1, undo);
        writeStepMicro (step, 0, undo);
    }

    /** Step n of a role's track, written into the step of the voice it took; true when its micro
        had to be held to half a step. */
    bool rhythmGenerationWriteTrackStep (juce::ValueTree& step, const Service::RhythmGrammar::RoleTrack& track, int n,
                                         const RhythmGenerationTiming& timing, int voiceNote, juce::UndoManager* undo)
    {
        const auto i = (size_t) n;
        const auto h = track.hit[i];

        // Accent, ratchet, condition, ratio and note all depend on the hit, so a rest leaves none
        // of the previous pattern's marks behind on the step.
        writeStepTrig (step, h, undo);
        writeStepAccent (step, h && track.accent[i], undo);
        writeStepRatchet (step, h && track.ratchet[i], undo);
        // A fill mark of 1 or 2 becomes the condition itself and overrides the track's own
        // condition, which counts only when the mark is something else.
        writeStepCondition (step, ! h ? 0 : track.fillMark[i] == 1 ? 1 : track.fillMark[i] == 2 ? 2 : track.condition[i], undo);

        if (h && track.ratioB[i] >= 2)
        {
            writeStepRatio (step, track.ratioA[i], track.ratioB[i], undo);
            writeStepRatioNot (step, track.ratioNot[i], undo);
        }
        else
        {
            // A rest, or a ratio whose second number is below 2, is written as 1:1 without
            // negation. Skipping the write would let a ratio from the previous pattern survive.
            writeStepRatio (step, 1, 1, undo);
            writeStepRatioNot (step, false, undo);
        }

        writeStepNote (step, h ? rhythmGenerationNote (track, n, voiceNote) : -1, undo);

        // A rest keeps its earlier velocity and probability. For hits the lower limit is 1, so
        // neither value can turn a hit into a silent one.
        if (h)
        {
            writeStepVelocity (step, juce::jlimit (1, 127, track.velocity[i]), undo);
            writeStepProbability (step, juce::jlimit (1, 100, track.probability[i]), undo);
        }

        auto clamped = false;
        // A rest gets micro 0 and never touches clamped, so only hits are counted as held.
        writeStepMicro (step, h ? rhythmGenerationMicro (timing, track, n, clamped) : 0, undo);
        return clamped;
    }
}

// A seed of 0 asks for the seed saved with the current pattern, and for a fresh one if none is
// saved. Any other seed is used as given.
void SelkorEngine::generateRhythmGrammar (std::uint64_t seed, int stepCount, const juce::String& styleId)
{
    juce::String id;
    const auto style = startGrammarRun (GrammarRunPart::rhythm, styleId, id);

    if (style.isVoid())
        return;

    auto root = parameters.state;
    auto rhythm = root.getChildWithName (ids::rhythm);

    if (! rhythm.isValid())
    {
        rhythm = juce::ValueTree (ids::rhythm);
        root.appendChild (rhythm, &undoManager);
    }

    if (seed == 0)
        seed = (std::uint64_t) (juce::int64) rhythm.getProperty (ids::grammarSeed, 0);

    if (seed == 0)
        seed = (std::uint64_t) freshSeed();

    GenerationSnapshot snapshot;
    takeGenerationSnapshot (snapshot);
    Service::RhythmGrammar::Params params;
    buildRhythmGrammarParams (params, styleLoader.get(), snapshot, id, stepCount, seed);
    // The step count is read back from the params instead of the stepCount argument, and
    // everything below uses this value.
    const auto stepsOfRun = params.steps;

    std::vector<Service::RhythmGrammar::RoleTrack> tracks;
    Service::RhythmGrammar::Report report;

    // A failed run is logged and returns before the lock and the undo action, so the existing
    // steps stay as they were.
    if (! Service::RhythmGrammar::generate (style, params, tracks, report))
    {
        logMessage ("%s", ("generateRhythmGrammar: " + report.error).toRawUTF8());
        return;
    }

    // Held until the function returns, so the whole rewrite and the publishing at the end happen
    // under one lock.
    const juce::ScopedLock lock (crossThread.laneLock);
    undoManager.beginAction ("rhythm-generate-algorithmic", id);
    auto* undo = &undoManager;

    if (! getVoice (rhythm, 0).isValid())
        seedRhythmFromKit (rhythm, stepsOfRun);

    const auto& instruments = Service::defaultRhythmInstruments();
    const auto notes = Service::defaultRhythmVoiceNotes();
    normaliseRhythmPattern (rhythm, Sequencer::numRhythmVoices, stepsOfRun, notes.data(), undo, rhythmGenerationLaneNames,
                           (int) std::size (rhythmGenerationLaneNames), instruments.data());

    RhythmGenerationTiming timing;
    const auto styleTempo = selkor::styleDefaultTempo (style);
    // The style's own tempo wins; otherwise the engine's tempo is used, but not below 20 BPM,
    // which keeps the division below away from zero and the step at 750 ms or less.
    const auto tempo = styleTempo > 0.0 ? styleTempo : juce::jmax (20.0, getBpm());
    timing.stepMs = 60000.0 / (tempo * 4.0);

    if (const auto* grid = parameters.getRawParameterValue ("RHYTHM:SWING:GRID"))
        timing.swingGrid = Utility::nearestInt ((double) grid->load());

    const auto voiceOfTrack = selkor::placeRhythmRoles (tracks, rhythm);
    std::array<int, Sequencer::numRhythmVoices> trackOfVoice;
    // Turns the track-to-voice list around so the loop below can go voice by voice; -1 marks a
    // voice no track took.
    trackOfVoice.fill (-1);

    for (size_t t = 0; t < voiceOfTrack.size(); ++t)
        if (voiceOfTrack[t] >= 0)
            trackOfVoice[(size_t) voiceOfTrack[t]] = (int) t;

    selkor::RhythmRunRecord run;
    run.styleId = id;
    run.seed = seed;
    run.steps = stepsOfRun;
    run.flavour = params.flavour;
    // The record only points at report and tracks, so both must stay alive and in place until the
    // story and report text are built.
    run.report = &report;
    run.tracks = &tracks;
    run.placements.resize (tracks.size());
    int clampedMicros = 0;

    for (int j = 0; j < Sequencer::numRhythmVoices; ++j)
    {
        // A hidden voice is passed over completely and keeps its steps, swing and nudge.
        if (isVoiceHidden (rhythm, j))
            continue;

        const auto t = trackOfVoice[(size_t) j];
        const auto voiceNode = getVoice (rhythm, j);
        auto steps = voiceStepNodes (voiceNode);
        // Bounded by both the run and the nodes present: a 32-step run on a voice with 16 nodes
        // writes 16. The inner jmax stops a negative count from becoming a huge size_t.
        const auto stepsToWrite = juce::jmin ((size_t) juce::jmax (0, stepsOfRun), steps.size());

        // The voice's steps are out of the tree while they are written: the state's listeners
        // hear the list go and come back, not each of the steps' writes.
        DetachedNodes quietSteps;
        quietSteps.detach (getVoicePattern (voiceNode));

        if (t < 0)
        {
            for (size_t n = 0; n < stepsToWrite; ++n)
                rhythmGenerationWriteSilentStep (steps[n], undo);

            // The list goes back before the voice moves on. Swing and nudge are cleared here too,
            // so an unused voice keeps no old timing.
            quietSteps.restore();
            ::setVoiceSwing (rhythm, j, 0, undo);
            ::setVoiceNudge (rhythm, j, 0, undo);
            continue;
        }

        const auto& track = tracks[(size_t) t];
        const auto voiceNote = ::getVoiceNote (rhythm, j);

        for (size_t n = 0; n < stepsToWrite; ++n)
            clampedMicros += rhythmGenerationWriteTrackStep (steps[n], track, (int) n, timing, voiceNote, undo) ? 1 : 0;

        // A cycle below 1 is stored as 0 and a longer one is held to the run: in a 16-step run, 12
        // stays 12 and 20 becomes 16. Swing and nudge go to 0 because the micro values already
        // contain the timing.
        quietSteps.restore();
        ::setVoiceSteps (rhythm, j, track.cycle < 1 ? 0 : juce::jmin (stepsOfRun, track.cycle), undo);
        setVoiceGenSeed (rhythm, j, (juce::int64) seed, undo);
        ::setVoiceSwing (rhythm, j, 0, undo);
        ::setVoiceNudge (rhythm, j, 0, undo);

        const auto instrument = ::getVoiceInstrument (rhythm, j);
        // Placements are indexed by track, not by voice; tracks that got no voice keep the default
        // entry.
        run.placements[(size_t) t] = { true, instrument };
        run.placedLanes.add (track.name + ">" + instrument);
    }

    // Only roles that were meant to sound are reported as unplaced; inactive and excluded ones are
    // left out.
    for (size_t t = 0; t < tracks.size(); ++t)
        if (tracks[t].active && ! tracks[t].excluded && voiceOfTrack[t] < 0)
            run.unplacedRoles.add (tracks[t].name);

    // The style's swing now lives in the micro-timing.
    setParameterChildValue ("RHYTHM:SWING", 50.0f);

    if (clampedMicros > 0)
        logMessage ("%s", ("generateRhythmGrammar: " + juce::String (clampedMicros)
                           + " micro offsets clamped to half a step (style " + id + ")").toRawUTF8());

    applyVoiceSettingsToPattern (rhythm);

    rhythm.setProperty (ids::source, "grammar", undo);
    rhythm.setProperty (ids::style, id, undo);
    // Stored as a signed 64-bit value and cast back on reading, so a later call with seed 0 gets
    // the same seed.
    rhythm.setProperty (ids::grammarSeed, (juce::int64) seed, undo);
    rhythm.setProperty (ids::grammarBars, report.bars, undo);
    rhythm.setProperty (ids::grammarBarSteps, report.barSteps, undo);
    rhythm.setProperty (ids::grammarSection, report.section, undo);
    // Story and report text read the run record, so they come after placements and unplaced roles
    // are filled in.
    rhythm.setProperty (ids::grammarStory, selkor::rhythmGrammarStory (run, styleLoader.get()), undo);
    rhythm.setProperty (ids::grammarReport, selkor::rhythmGrammarReportText (run), undo);
    rhythm.setProperty (ids::generated, juce::Time::getCurrentTime().toISO8601 (true), undo);

    // Binding the settings again also publishes the new pattern to the audio side.
    connectValues();
    crossThread.snapshotRebuildRequested.store (true);
    crossThread.panelsRefreshPending.store (true);
}
