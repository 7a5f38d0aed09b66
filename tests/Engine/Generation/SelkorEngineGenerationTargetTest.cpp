/*
 * Checks how the engine picks, names, seeds and rolls a GenerationTarget, and when it regenerates
 * from the style. A target combines a kind (main line, automation lanes or one deviation lane)
 * with a view, a lane index and, for rhythm, a voice index. The tests either set the view state
 * and ask generationTarget for the choice, or build targets by hand and pass them to the other
 * calls. Undo revisions and the last action id show whether a call made an undo step. The models
 * folder is redirected, so a trained model exists only where a test writes one.
 */
#include "SelkorEngine.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/DeviationLanes.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Styles/StyleLoader.h"
#include "Service/Models/TrainedModelFiles.h"
#include "Support/GeneratorViewState.h"
#include "Support/LogCapture.h"
#include "Support/RhythmVoiceFixture.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

// Beside the record, so the framework's messages find it.
static std::ostream& operator<< (std::ostream& out, const GenerationTarget& t)
{
    return out << "{kind " << t.kind << ", view " << t.view << ", lane " << t.lane << ", voice " << t.voice << "}";
}

namespace
{
    namespace ids = selkor::ids;

    constexpr int melodicView = GenerationTarget::melodicView;
    constexpr int rhythmView = GenerationTarget::rhythmView;
    constexpr int chordView = GenerationTarget::chordView;
    constexpr int mainLine = GenerationTarget::mainLine;
    constexpr int automationLanes = GenerationTarget::automationLanes;
    constexpr int deviationLane = GenerationTarget::deviationLane;

    GenerationTarget target (int kind, int view, int lane = -1, int voice = -1)
    {
        GenerationTarget result;
        result.kind = kind;
        result.view = view;
        result.lane = lane;
        result.voice = voice;
        return result;
    }

    using ViewState = selkor::test::GeneratorView;

    /** An engine without a rhythm node, with the models folder pointed at an empty folder so no
        trained model is found. */
    struct SelkorEngineGenerationTarget : selkor::test::RhythmVoiceFixture
    {
        // The models member is built before this body runs and destroyed after the destructor's
        // body, so the override is withdrawn while the folder object it came from still exists.
        SelkorEngineGenerationTarget() { selkor::setModelsFolderOverride (models.folder.getFullPathName()); }
        ~SelkorEngineGenerationTarget() override { selkor::setModelsFolderOverride ({}); }

        void show (const ViewState& view) { selkor::test::showGeneratorView (engine, scratch, view); }

        void setSource (const char* parameterId, bool trained)
        {
            auto* raw = engine.parameters.getRawParameterValue (parameterId);
            ASSERT_NE (raw, nullptr) << parameterId;
            raw->store (trained ? 1.0f : 0.0f);
        }

        /** A melodic side of count steps whose "source" is the given text, without undo. */
        void makeMelodicSide (bool anti, int count, const juce::String& source)
        {
            auto state = engine.parameters.state;
            auto side = getOrCreateMelodicPattern (state, anti, nullptr);
            // Clearing first lets the helper be called again in a loop with another count; a count
            // of 0 leaves a side that exists but has no steps.
            side.removeAllChildren (nullptr);
            side.setProperty (ids::source, source, nullptr);

            for (int i = 0; i < count; ++i)
                side.appendChild (juce::ValueTree (ids::step), nullptr);
        }

        selkor::test::TemporaryFolder models { "selkor-generation-target-models" };
    };
}

//==============================================================================
TEST_F (SelkorEngineGenerationTarget, TheViewStateChoosesTheTarget)
{
    struct Case
    {
        const char* what;
        ViewState view;
        GenerationTarget expected;
    };

    // The numbers of a view stand, in order, for chord view, rhythm view, deviation lanes and
    // automation lanes shown, then the focused melodic lane, chord lane, rhythm lane and rhythm
    // voice. The chord view goes before the rhythm view, and the melodic view is what remains. A
    // focused lane counts only while deviation lanes are shown and its index is in range;
    // otherwise the automation lanes are chosen if shown, else the main line. So { 0, 1, 1, 1, -1,
    // -1, 2, 21 } gives the automation lanes, since voice 21 is out of range.
    const Case cases[] = {
        { "nothing shown: the melodic line", {}, target (mainLine, melodicView) },
        { "automation lanes shown", { 0, 0, 0, 1 }, target (automationLanes, melodicView) },
        { "deviation lanes, none focused, automation shown", { 0, 0, 1, 1 }, target (automationLanes, melodicView) },
        { "deviation lanes, none focused", { 0, 0, 1, 0 }, target (mainLine, melodicView) },
        { "focused melodic lane 9", { 0, 0, 1, 1, 9 }, target (deviationLane, melodicView, 9) },
        { "focused automation lane 42", { 0, 0, 1, 0, 42 }, target (deviationLane, melodicView, 42) },
        { "focused lane outside the table", { 0, 0, 1, 0, 43 }, target (mainLine, melodicView) },
        { "focused lane, deviation lanes hidden", { 0, 0, 0, 0, 9 }, target (mainLine, melodicView) },
        { "rhythm lane 2 without a voice", { 0, 1, 1, 0, 9, -1, 2, -1 }, target (mainLine, rhythmView) },
        { "rhythm lane 2 on voice 3", { 0, 1, 1, 0, 9, -1, 2, 3 }, target (deviationLane, rhythmView, 2, 3) },
        { "rhythm voice 21", { 0, 1, 1, 1, -1, -1, 2, 21 }, target (automationLanes, rhythmView) },
        { "rhythm lane 4", { 0, 1, 1, 0, -1, -1, 4, 0 }, target (mainLine, rhythmView) },
        { "the chord view wins", { 1, 1, 1, 0, 9, 2, 1, 0 }, target (deviationLane, chordView, 2) },
        { "chord view, deviation lanes hidden", { 1, 1, 0, 0, 9, 2, 1, 0 }, target (mainLine, chordView) },
        { "chord lane 6", { 1, 0, 1, 1, -1, 6 }, target (automationLanes, chordView) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        show (c.view);
        EXPECT_EQ (engine.generationTarget(), c.expected) << engine.generationTarget();
    }
}

TEST_F (SelkorEngineGenerationTarget, TargetsAreDescribedInWords)
{
    makeRhythm (16);
    ASSERT_EQ (engine.getVoiceDisplayName (0), "BD") << "an unlabelled voice goes by its instrument";
    EXPECT_EQ (engine.describeGenerationTarget (target (deviationLane, rhythmView, 0, 0)), "the Trigger lane on BD");
    engine.setVoiceLabel (0, "Kick");
    engine.setVoiceLabel (4, "Big Clap");

    struct Case { GenerationTarget target; const char* text; };

    // Kinds other than a deviation lane ignore the lane index, as the first row shows with lane 2.
    // An index outside the view's lane table gives a general phrase, while a rhythm lane with a
    // voice of -1 or 25 keeps its name and drops the "on" part. In the melodic table the
    // automation lanes begin at index 11, so the number in the name is the index less 10.
    const Case cases[] = {
        { target (automationLanes, chordView, 2), "the automation lanes" },
        { target (mainLine, chordView), "the chord progression" },
        { target (mainLine, rhythmView), "the rhythm pattern" },
        { target (mainLine, melodicView), "the melodic line" },
        { target (deviationLane, chordView, 2), "the Drop5 lane" },
        { target (deviationLane, chordView, 6), "a chord deviation lane" },
        { target (deviationLane, rhythmView, 0, 0), "the Trigger lane on Kick" },
        { target (deviationLane, rhythmView, 3, 4), "the Humanize lane on Big Clap" },
        { target (deviationLane, rhythmView, 1, -1), "the Accent lane" },
        { target (deviationLane, rhythmView, 2, 25), "the Ratchet lane" },
        { target (deviationLane, rhythmView, 4, 0), "a rhythm deviation lane" },
        { target (deviationLane, melodicView, 9), "the Velocity lane" },
        { target (deviationLane, melodicView, 7), "the Phrase lane" },
        { target (deviationLane, melodicView, 11), "the Automation 1 lane" },
        { target (deviationLane, melodicView, 50), "a deviation lane" },
        { target (deviationLane, melodicView, -1), "a deviation lane" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (engine.describeGenerationTarget (c.target), c.text);
    }
}

TEST_F (SelkorEngineGenerationTarget, AnAutomationLaneIsNamedByItsOwnNameOnlyWithAMidiDestination)
{
    // Index 12 is Automation 2. Its own name is bound once here; the cases then change just the
    // type and number that decide whether that name is used.
    auto& record = *engine.getAutomationLane (12);
    bind (record.texts[AutomationLaneRecord::nameText], juce::String ("Cutoff"));

    // Type 0 keeps the general name even with number 74. Type 1 uses the own name with number 0
    // but not with -1, so zero counts as a controller number and -1 means none.
    struct Case { int type, number; const char* text; };

    // Types 4 to 7 need no controller number; the others send nowhere without one.
    for (auto c : { Case { 0, 74, "the Automation 2 lane" }, Case { 1, -1, "the Automation 2 lane" },
                    Case { 1, 0, "the Cutoff lane" }, Case { 3, 74, "the Cutoff lane" },
                    Case { 4, -1, "the Cutoff lane" }, Case { 7, -1, "the Cutoff lane" },
                    Case { 8, -1, "the Automation 2 lane" } })
    {
        SCOPED_TRACE (juce::String (c.type) + " " + juce::String (c.number));
        bind (record.numbers[AutomationLaneRecord::typeNumber], c.type);
        bind (record.numbers[AutomationLaneRecord::destinationNumber], c.number);
        EXPECT_EQ (engine.describeGenerationTarget (target (deviationLane, melodicView, 12)), c.text);
    }

    bind (record.texts[AutomationLaneRecord::nameText], juce::String());
    EXPECT_EQ (engine.describeGenerationTarget (target (deviationLane, melodicView, 12)), "the Automation 2 lane");
}

TEST_F (SelkorEngineGenerationTarget, SeedsComeFromTheTargetLane)
{
    auto state = engine.parameters.state;

    EXPECT_EQ (engine.generationTargetSeed (target (deviationLane, rhythmView, 1, 2)), 0) << "no rhythm node";
    EXPECT_EQ (engine.generationTargetSeed (target (deviationLane, chordView, 2)), 0) << "no lane node";

    auto drop5 = getOrCreateChordDeviationLane (state, "drop5", nullptr);
    // 5000000001 does not fit in 32 bits; cut to that width it would read 705032705, so the match
    // shows that the seed stays 64 bits wide all the way.
    drop5.setProperty (ids::seed, (juce::int64) 5000000001, nullptr);
    EXPECT_EQ (engine.generationTargetSeed (target (deviationLane, chordView, 2)), 5000000001) << "64-bit";

    auto rhythm = makeRhythm (16);
    getVoiceDeviationLane (rhythm, 2, "accent").setProperty (ids::seed, 123456, nullptr);
    EXPECT_EQ (engine.generationTargetSeed (target (deviationLane, rhythmView, 1, 2)), 123456);

    // The dice draw an unknown seed, so the expected value is read back from the lane node; the
    // check against 0 rules out a match between two missing seeds.
    engine.diceMelodicLane (9);
    const auto drawn = (juce::int64) getDeviationLane (state, "velocity")[ids::seed];
    ASSERT_NE (drawn, 0);
    EXPECT_EQ (engine.generationTargetSeed (target (deviationLane, melodicView, 9)), drawn);

    // Chord lane 2 and melodic lane 9 hold seeds by now, so 0 for the main-line and automation
    // targets with those indexes shows that the kind is taken into account. The rest have a lane
    // or voice just past the end: 6, 21, 4 and 43.
    for (auto other : { target (mainLine, chordView, 2), target (automationLanes, melodicView, 9),
                        target (deviationLane, chordView, 6), target (deviationLane, rhythmView, 1, 21),
                        target (deviationLane, rhythmView, 4, 2), target (deviationLane, melodicView, 43) })
    {
        SCOPED_TRACE (::testing::PrintToString (other));
        EXPECT_EQ (engine.generationTargetSeed (other), 0);
    }
}

TEST_F (SelkorEngineGenerationTarget, ParameterIdsAreThoseTheParameterSetHolds)
{
    const juce::StringArray six { "ITERATIONS", "REPEATS", "IMPACT", "THRESHOLD", "PULSES", "ROTATION" };
    juce::StringArray chordIds, rhythmIds;

    // Voices count from 0 in a target but from 1 in a parameter id, so voice 2 gives L3. The order
    // of the settings matters too, since the lists are compared entry by entry.
    for (const auto& setting : six)
    {
        chordIds.add ("CHORD:DROP5:" + setting);
        rhythmIds.add ("RHYTHM:L3:ACCENT:" + setting);
    }

    EXPECT_EQ (engine.generationTargetParameterIds (target (deviationLane, chordView, 2)), chordIds);
    EXPECT_EQ (engine.generationTargetParameterIds (target (deviationLane, rhythmView, 1, 2)), rhythmIds);

    // The melodic lanes draw from eight names; only the ones the parameter set declares count,
    // in the order of the eight.
    const juce::StringArray eight { "SLIDE:ITERATIONS", "SLIDE:REPEATS", "SLIDE:IMPACT", "SLIDE:THRESHOLD",
                                    "SLIDE:PULSES", "SLIDE:ROTATION", "SLIDE:SPLIT", "SLIDE:BASELINE" };
    juce::StringArray held;

    for (const auto& id : eight)
        if (engine.parameters.getParameter (id) != nullptr)
            held.add (id);

    // Both bounds keep the comparison meaningful: an empty list would match a lane that returns no
    // ids, and a full one would not show the filtering.
    ASSERT_GT (held.size(), 0);
    ASSERT_LT (held.size(), eight.size()) << "the parameter set lacks one of the eight";
    EXPECT_EQ (engine.generationTargetParameterIds (target (deviationLane, melodicView, 3)), held);

    const auto automat = engine.generationTargetParameterIds (target (deviationLane, melodicView, 11));
    EXPECT_TRUE (automat.contains ("AUTOMAT1:BASELINE"));

    for (auto none : { target (mainLine, chordView, 2), target (automationLanes, rhythmView, 1, 2),
                       target (deviationLane, chordView, 6), target (deviationLane, rhythmView, 1, -1),
                       target (deviationLane, rhythmView, 1, 21), target (deviationLane, melodicView, 43) })
    {
        SCOPED_TRACE (::testing::PrintToString (none));
        EXPECT_TRUE (engine.generationTargetParameterIds (none).isEmpty());
    }
}

TEST_F (SelkorEngineGenerationTarget, RollingATargetIsOneNamedStep)
{
    makeRhythm (16);
    auto state = engine.parameters.state;
    auto chordLane = getOrCreateChordDeviationLane (state, "invert", nullptr);
    engine.undoManager.clearUndoHistory();

    struct Case { GenerationTarget target; bool rolled; const char* actionId; };

    // Melodic lane 5 and automation lane 11 take different action ids though both belong to the
    // melodic view. Rows that are not rolled leave the action id null, as it is not read for them;
    // they cover the wrong kind, an index outside the table and a rhythm lane without a voice.
    const Case cases[] = {
        { target (mainLine, melodicView, 5), false, nullptr },
        { target (automationLanes, melodicView, 11), false, nullptr },
        { target (deviationLane, melodicView, 5), true, "melodic-dice" },
        { target (deviationLane, melodicView, 11), true, "automation-randomise" },
        { target (deviationLane, melodicView, 43), false, nullptr },
        { target (deviationLane, melodicView, -1), false, nullptr },
        { target (deviationLane, chordView, 3), true, "chord-deviation-roll" },
        { target (deviationLane, chordView, 6), false, nullptr },
        { target (deviationLane, rhythmView, 2, 1), true, "rhythm-deviation-roll" },
        { target (deviationLane, rhythmView, 2, -1), false, nullptr },
        { target (deviationLane, rhythmView, 4, 1), false, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::PrintToString (c.target));
        // Both values are read anew on each pass, since earlier rolls have moved them. A roll must
        // raise the revision by exactly 1, so a lane whose writes were split over two steps would
        // fail.
        const auto revision = engine.undoManager.editRevision.load();
        const auto lastAction = engine.undoManager.lastActionId;

        EXPECT_EQ (engine.rollGenerationTarget (c.target), c.rolled);

        if (c.rolled)
        {
            EXPECT_EQ (engine.undoManager.editRevision.load(), revision + 1) << "one step";
            EXPECT_EQ (engine.undoManager.lastActionId, c.actionId);
        }
        else
        {
            EXPECT_EQ (engine.undoManager.editRevision.load(), revision) << "no step";
            EXPECT_EQ (engine.undoManager.lastActionId, lastAction);
        }
    }

    EXPECT_NE ((juce::int64) chordLane[ids::seed], 0);
    EXPECT_NE (getVoiceDeviationParameter (engine.rhythmTree(), 1, "ratchet", ids::seed), 0);
}

TEST_F (SelkorEngineGenerationTarget, RandomisingAnAutomationLaneFillsItsSteps)
{
    auto state = engine.parameters.state;
    // Emptying the lane without undo makes the steps found later the work of the roll, and
    // clearing the history leaves the roll as the one step to undo.
    getAutomationLane (state, "automat1").removeAllChildren (nullptr);
    engine.undoManager.clearUndoHistory();

    ASSERT_TRUE (engine.rollGenerationTarget (target (deviationLane, melodicView, 11)));

    const auto lane = getAutomationLane (state, "automat1");
    ASSERT_TRUE (lane.isValid());
    ASSERT_EQ (lane.getNumChildren(), engine.automationLanes.automationLaneLength (11));

    for (int i = 0; i < lane.getNumChildren(); ++i)
    {
        const auto value = (double) lane.getChild (i)[ids::value];
        EXPECT_GE (value, 0.0) << i;
        EXPECT_LE (value, 100.0) << i;
    }

    EXPECT_TRUE (engine.undoManager.undo());
    EXPECT_EQ (getAutomationLane (state, "automat1").getNumChildren(), 0) << "one step takes it all back";
}

//==============================================================================
TEST_F (SelkorEngineGenerationTarget, TheMelodicGrammarSidesAreThoseItWrote)
{
    // A side counts when it has steps and its source is exactly "grammar": 0 steps count for
    // nothing even with the right source, and "Grammar" with a capital does not match. In the
    // third case the pattern is "local", so the anti side alone qualifies and the answer is
    // "antiPattern".
    struct Case { int patternSteps; const char* patternSource; int antiSteps; const char* antiSource; const char* sides; };

    for (auto c : { Case { 16, "grammar", 16, "grammar", "" }, Case { 16, "grammar", 16, "trained", "pattern" },
                    Case { 16, "local", 8, "grammar", "antiPattern" }, Case { 0, "grammar", 0, "grammar", "none" },
                    Case { 16, "Grammar", 16, "", "none" } })
    {
        SCOPED_TRACE (c.sides);
        makeMelodicSide (false, c.patternSteps, c.patternSource);
        makeMelodicSide (true, c.antiSteps, c.antiSource);
        EXPECT_EQ (engine.melodicGrammarSides(), c.sides);
    }

    auto state = engine.parameters.state;
    state.removeChild (state.getChildWithName (ids::melodic), nullptr);
    EXPECT_EQ (engine.melodicGrammarSides(), "none");
}

TEST_F (SelkorEngineGenerationTarget, RegeneratingFromTheStyleLeavesOtherSourcesAlone)
{
    struct Case
    {
        const char* what;
        ViewState view;
        const char* rhythmSource;   // null: no rhythm node
        bool trained;
        bool melodicByGrammar;
    };

    // Each row sets up one reason to do nothing and keeps the other conditions favourable, so a
    // missing check shows up in its own row. The first row, for instance, has a rhythm written by
    // the grammar and is held back by the trained source alone.
    const Case cases[] = {
        { "rhythm view, trained source", { 0, 1 }, "grammar", true, true },
        { "rhythm view, a rhythm not written by the grammar", { 0, 1 }, "local", false, true },
        { "rhythm view, no rhythm node", { 0, 1 }, nullptr, false, true },
        { "melodic view, trained source", {}, "grammar", true, true },
        { "melodic view, no side written by the grammar", {}, "grammar", false, false },
        { "chord view, no chord steps", { 1, 1 }, "grammar", false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto state = engine.parameters.state;
        // The rows share one engine, so the rhythm node is taken out first; otherwise the row with
        // a null source would find the node left by the row before.
        state.removeChild (state.getChildWithName (ids::rhythm), nullptr);

        if (c.rhythmSource != nullptr)
            makeRhythm (16).setProperty (ids::source, c.rhythmSource, nullptr);

        makeMelodicSide (false, 16, c.melodicByGrammar ? "grammar" : "local");
        // The anti side stays "local" throughout, so melodicByGrammar alone decides whether a
        // melodic side qualifies.
        makeMelodicSide (true, 16, "local");
        show (c.view);
        setSource ("RHYTHM:SOURCE", c.trained);
        setSource ("MELODIC:SOURCE", c.trained);
        setSource ("CHORD:SOURCE", c.trained);
        engine.undoManager.clearUndoHistory();
        // createCopy makes a deep copy. A plain ValueTree copy would share its data with the state
        // and change along with it, so the comparison could not fail.
        const auto before = state.createCopy();
        const auto revision = engine.undoManager.editRevision.load();
        const auto regenerations = engine.styleRegenerationCount();

        selkor::test::ScopedLogCapture log;
        engine.regenerateFromStyle();

        EXPECT_EQ (engine.undoManager.editRevision.load(), revision);
        EXPECT_EQ (engine.styleRegenerationCount(), regenerations);
        EXPECT_TRUE (state.isEquivalentTo (before));
        EXPECT_TRUE (log.getLines().isEmpty()) << log.getLines().joinIntoString ("\n");
    }
}

TEST_F (SelkorEngineGenerationTarget, RegeneratingRunsTheShownViewsGenerator)
{
    auto state = engine.parameters.state;
    auto chords = getOrCreateChordPattern (state, nullptr);

    for (int i = 0; i < 8; ++i)
        chords.appendChild (juce::ValueTree (ids::step, { { ids::intervals, "4,7" }, { ids::octave, 3 } }), nullptr);

    engine.publishChordPattern();
    ASSERT_EQ (engine.chordSequencer.stepCount.load(), 8);
    makeRhythm (16).setProperty (ids::source, "grammar", nullptr);
    setSource ("RHYTHM:SOURCE", false);
    setSource ("CHORD:SOURCE", true);

    // A trained chord source with its model in place is left to the model.
    ASSERT_NE (engine.styleLoader, nullptr);
    // The file is put where chordModelFile looks for the current chord genre, under the redirected
    // models folder. With it in place and the source set to trained, regenerateFromStyle must
    // return without an undo step and without raising the regeneration count.
    const auto model = selkor::chordModelFile (engine.styleLoader->trainedGenreIndex (engine.chordGenre()));
    ASSERT_TRUE (model.replaceWithText ("model"));
    show ({ 1, 1 });
    const auto revision = engine.undoManager.editRevision.load();
    engine.regenerateFromStyle();
    EXPECT_EQ (engine.undoManager.editRevision.load(), revision);

    EXPECT_EQ (engine.styleRegenerationCount(), 0);

    // Changing the source alone turns the same call into a real run: the regeneration count goes
    // from 0 to 1, and the pattern still has its 8 steps.
    setSource ("CHORD:SOURCE", false);
    engine.regenerateFromStyle();
    EXPECT_EQ (engine.undoManager.lastActionId, "chord-generate");
    EXPECT_EQ (engine.styleRegenerationCount(), 1);
    EXPECT_EQ (getChordPattern (state).getNumChildren(), 8);

    // Without a style library the grammar reports the missing style: it was reached, with no
    // style id of its own.
    show ({ 0, 1 });
    selkor::test::ScopedLogCapture log;
    engine.regenerateFromStyle();
    // Either outcome shows that the rhythm generator was reached: a finished step with this action
    // id, or a log line naming generateRhythmGrammar. The last action id was "chord-generate"
    // before the call, so a match cannot be left over from the chord run.
    const auto ranRhythm = engine.undoManager.lastActionId == "rhythm-generate-algorithmic"
                        || log.getLines().joinIntoString ("\n").contains ("generateRhythmGrammar");
    EXPECT_TRUE (ranRhythm) << log.getLines().joinIntoString ("\n");
}
