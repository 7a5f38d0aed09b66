/*
 * Exercises how the engine turns a melodic grammar run into the stored pattern and anti-pattern,
 * and how its generators choose seed, style and sides. The first group builds runs by hand, passes
 * them to writeMelodicGrammarRun and checks keys, octaves, timing, kept properties, the report and
 * undo. The second group loads the shipped styles and calls the generators, where seed 0 depends
 * on a seed stored by an earlier run, so those cases generate once with a known seed first. A
 * side's source property ties the two groups together: the write sets it to "grammar", and later
 * runs use it to decide which sides they may rewrite.
 */
#include "Service/MelodicGrammar/MelodicGenerationReport.h"
#include "SelkorEngine.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Presets/PresetManager.h"
#include "Service/Styles/StyleLoader.h"
#include "Support/EngineStateFixture.h"
#include "Support/JsonText.h"
#include "Support/LogCapture.h"
#include "Support/PythonJsonKeys.h"
#include "Support/StyleTree.h"
#include "Utility/ThreadRandom.h"
#include "Engine/Undo/TransactionName.h"

#include <gtest/gtest.h>

namespace ids = selkor::ids;

namespace
{
    using Service::MelodicGrammar::NoteStep;

    // A step that starts a note. The other fields keep their defaults, so a case sets just what it
    // is about.
    NoteStep melodicAttack (int pitch)
    {
        NoteStep step;
        step.on = true;
        step.pitch = pitch;
        return step;
    }

    // A default NoteStep is not on, which the writer treats as a rest.
    NoteStep melodicRest()
    {
        return {};
    }

    /** An engine whose melodic part is written by hand-built grammar runs, or by the shipped
        styles' grammars; the state starts without a melodic part, at 120 bpm. */
    class SelkorEngineMelodicGrammar : public selkor::test::EngineStateFixture
    {
    protected:
        SelkorEngineMelodicGrammar()
        {
            // At 120 bpm a sixteenth step lasts 60000 / 120 / 4 = 125 ms, which the expected micro
            // timings rely on. The history is cleared afterwards so that the setup leaves no undo
            // step for a case to run into.
            engine.setTempo (120.0);
            engine.undoManager.clearUndoHistory();
        }

        /** A bass run of seed 42 over register 36..60 in C, writing both sides. */
        static selkor::MelodicRunRecord bassRun (std::vector<NoteStep> a, std::vector<NoteStep> b = {})
        {
            selkor::MelodicRunRecord run;
            run.styleId = "hand-built";
            run.role = "bass";
            run.seed = 42;
            // The length has to be read before the list is moved into the run below, since a
            // moved-from vector no longer has a dependable size.
            run.steps = (int) a.size();
            run.tempo = 120.0;
            run.report.registerLo = 36;
            run.report.registerHi = 60;
            run.out.line = std::move (a);
            run.out.antiLine = std::move (b);
            return run;
        }

        juce::ValueTree side (bool anti) const { return getMelodicPatternSide (root, anti); }

        /** A side written by hand: "source" "local" and one step of key 11. */
        void writeLocalSide (bool anti)
        {
            auto node = getOrCreateMelodicPattern (root, anti, nullptr);
            // Clearing first leaves exactly one step, even when a case writes the same side again
            // after a run.
            node.removeAllChildren (nullptr);
            node.setProperty (ids::source, "local", nullptr);
            node.appendChild (juce::ValueTree (ids::step, { { ids::key, 11 } }), nullptr);
        }

        /** The step children of a side as XML: the line without its time stamp. */
        juce::String stepsXml (bool anti) const
        {
            // Works on a copy because removing properties from the live node would change the
            // engine's state. Only the side's own properties go, such as seed and time; those of
            // the steps stay in the text.
            auto copy = side (anti).createCopy();
            copy.removeAllProperties (nullptr);
            return copy.toXmlString();
        }

        /** The shipped style library, with an empty user folder. */
        void useShippedStyles()
        {
            // Replaces the engine's loader, so the cases that call this get the styles from the
            // resources folder and none from a user's own folder.
            engine.styleLoader = std::make_unique<Service::StyleLoader> (
                juce::File (SELKOR_RESOURCES_FOLDER).getChildFile ("styles"), tree.user);
            engine.styleLoader->loadStyleLibrary();
        }

        selkor::test::StyleTree tree;
    };
}

// Note 62 in list A has key 2 (62 mod 12) and note 65 in list B has key 5, while a line written by
// hand has key 11. The key found on a side therefore tells which list it came from, or that it was
// left alone.
TEST_F (SelkorEngineMelodicGrammar, EachSideTakesItsListAndAnAntiPatternAloneTakesListA)
{
    const struct { bool pattern, anti; int patternKey, antiKey; } cases[] {
        { true, true, 2, 5 },      // the anti-pattern beside the pattern: list B
        { false, true, 11, 2 },    // alone: list A; the pattern keeps its own line
        { true, false, 2, 11 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.pattern ? "pattern " : "") + (c.anti ? "antiPattern" : ""));
        // Both sides are reset in each round, so a result left over from the round before cannot
        // satisfy the checks.
        writeLocalSide (false);
        writeLocalSide (true);

        auto run = bassRun ({ melodicAttack (62) }, { melodicAttack (65) });
        run.writesPattern = c.pattern;
        run.writesAntiPattern = c.anti;
        engine.writeMelodicGrammarRun (run);

        EXPECT_EQ ((int) side (false).getChild (0)[ids::key], c.patternKey);
        EXPECT_EQ ((int) side (true).getChild (0)[ids::key], c.antiKey);
        EXPECT_EQ (side (false)[ids::source].toString(), c.pattern ? "grammar" : "local");
        EXPECT_EQ (side (true)[ids::source].toString(), c.anti ? "grammar" : "local");
    }
}

// Traces one run of six steps through the writer. Key is the note modulo 12 and octave is the note
// divided by 12, less 2, so note 64 gives key 4 and octave 3, and note 127 gives key 7 and octave
// 8.
TEST_F (SelkorEngineMelodicGrammar, RestsTiesAndAttacksBecomeSteps)
{
    auto attack = melodicAttack (64);
    attack.accent = attack.slide = true;
    attack.microMs = 10.0;
    attack.probability = 70;
    attack.condition = 3;
    attack.ratioA = 2;
    attack.ratioB = 4;
    attack.ratioNot = true;

    // The tie is given timing, probability and condition on purpose. Its accent is kept, but the
    // other three belong to an attack and must not reach the step.
    auto tie = melodicAttack (67);
    tie.tie = tie.accent = true;
    tie.microMs = 20.0;
    tie.probability = 50;
    tie.condition = 2;

    auto early = melodicAttack (60);
    early.microMs = -80.0;

    auto run = bassRun ({ melodicRest(), attack, tie, melodicRest(), early, melodicAttack (300) });
    run.report.registerLo = 40;
    run.keyRoot = 2;   // the first D at or above E2 (40) is 50
    engine.writeMelodicGrammarRun (run);

    // Micro timing counts 384 units to a step. 10 ms of 125 ms gives 30.72, stored as 31, and -80
    // ms is held to -62.5 ms, which is -192.
    const struct { int key, octave, mute, accent, slide, micro; bool ownCondition; } expected[] {
        { 2, 2, 1, 0, 0, 0, false },     // a leading rest sits on the register's first key note
        { 4, 3, 0, 1, 1, 31, true },     // 10 ms of a 125 ms step
        { 7, 3, 0, 1, 0, 0, false },     // a tie: its own note, no timing, the default condition
        { 7, 3, 1, 0, 0, 0, false },     // a rest keeps the running note
        { 0, 3, 0, 0, 0, -192, false },  // note 60 is octave 3; -80 ms is held to half a step
        { 7, 8, 0, 0, 0, 0, false },     // a note above 127 is held to 127
    };

    const auto pattern = side (false);
    ASSERT_EQ (pattern.getNumChildren(), (int) std::size (expected));

    for (size_t i = 0; i < std::size (expected); ++i)
    {
        SCOPED_TRACE ((int) i);
        const auto step = pattern.getChild ((int) i);
        const auto& e = expected[i];
        EXPECT_EQ ((int) step[ids::key], e.key);
        EXPECT_EQ ((int) step[ids::octave], e.octave);
        EXPECT_EQ ((int) step[ids::mute], e.mute);
        EXPECT_EQ ((int) step[ids::accent], e.accent);
        EXPECT_EQ ((int) step[ids::slide], e.slide);
        // A step without an offset has no micro property at all, so both its presence and its
        // value are checked. The same goes for probability and condition, which are written only
        // where they differ from the default.
        EXPECT_EQ (step.hasProperty (ids::micro), e.micro != 0);
        EXPECT_EQ ((int) step.getProperty (ids::micro, 0), e.micro);
        EXPECT_EQ (step.hasProperty (ids::prob), e.ownCondition);
        EXPECT_EQ (step.hasProperty (ids::cnd), e.ownCondition);
    }

    const auto conditioned = pattern.getChild (1);
    EXPECT_EQ ((int) conditioned[ids::prob], 70);
    EXPECT_EQ ((int) conditioned[ids::cnd], 3);
    EXPECT_EQ ((int) conditioned[ids::ratA], 2);
    EXPECT_EQ ((int) conditioned[ids::ratB], 4);
    EXPECT_EQ ((int) conditioned[ids::ratNot], 1);
}

// A single rest shows the starting note, because nothing has sounded before it. The key is
// searched for first and the result is held to 0..127 afterwards: from 126 the next C is 132,
// stored as 127, and from -30 the next note of key 3 is -21, stored as 0. Holding the low bound
// first would give 3 in the last case.
TEST_F (SelkorEngineMelodicGrammar, TheRunningNoteStartsOnTheKeyAtOrAboveTheRegister)
{
    const struct { int low, key, note; } cases[] {
        { 36, 0, 36 }, { 36, 2, 38 }, { 40, 2, 50 }, { 41, 5, 41 }, { 126, 0, 127 }, { -30, 3, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.low) + " " + juce::String (c.key));
        auto run = bassRun ({ melodicRest() });
        run.report.registerLo = c.low;
        run.keyRoot = c.key;
        engine.writeMelodicGrammarRun (run);

        const auto step = side (false).getChild (0);
        // Puts the note together again from key and octave, the reverse of the writer's split. For
        // 127 that is 7 + 12 * (8 + 2).
        EXPECT_EQ ((int) step[ids::key] + 12 * ((int) step[ids::octave] + 2), c.note);
    }
}

// The new line replaces what the grammar decides and keeps the rest by step index. Old step 5 had
// velocity 10 + 5 = 15 and keeps it, while its key 9 becomes 0, from the starting note 36, and its
// micro offset goes.
TEST_F (SelkorEngineMelodicGrammar, OldStepsKeepTheirOtherPropertiesByIndex)
{
    auto pattern = getOrCreateMelodicPattern (root, false, nullptr);
    pattern.setProperty (ids::aiNotes, "first verse", nullptr);
    pattern.setProperty (ids::init, 1, nullptr);

    for (int i = 0; i < 21; ++i)
        pattern.appendChild (juce::ValueTree (ids::step, { { ids::key, 9 }, { ids::micro, 12 }, { ids::vel, 10 + i } }),
                             nullptr);

    auto anti = getOrCreateMelodicPattern (root, true, nullptr);
    // Empty notes are dropped from the side, in contrast to the "first verse" on the pattern,
    // which has to survive the write.
    anti.setProperty (ids::aiNotes, "", nullptr);

    std::vector<NoteStep> line (16, melodicRest());
    engine.writeMelodicGrammarRun (bassRun (line, line));

    // The 21 old steps shrink to the 16 of the run, so the last five are removed together with
    // their velocities.
    ASSERT_EQ (pattern.getNumChildren(), 16);
    const auto step5 = pattern.getChild (5);
    EXPECT_EQ ((int) step5[ids::vel], 15);
    EXPECT_EQ ((int) step5[ids::key], 0);
    EXPECT_FALSE (step5.hasProperty (ids::micro));
    EXPECT_EQ (pattern[ids::aiNotes].toString(), "first verse");
    EXPECT_FALSE (pattern.hasProperty (ids::init));
    EXPECT_FALSE (anti.hasProperty (ids::aiNotes));
}

// Side A holds attacks alone and side B rests alone, so the two halves of the report are easy to
// tell apart. Both sides still carry the same seed, story and full report.
TEST_F (SelkorEngineMelodicGrammar, EachSideCarriesSeedStoryAndReport)
{
    engine.writeMelodicGrammarRun (bassRun (std::vector<NoteStep> (16, melodicAttack (48)),
                                            std::vector<NoteStep> (16, melodicRest())));

    for (const auto anti : { false, true })
    {
        SCOPED_TRACE (anti ? "antiPattern" : "pattern");
        const auto node = side (anti);
        EXPECT_EQ (node[ids::source].toString(), "grammar");
        EXPECT_EQ (node[ids::style].toString(), "hand-built");
        EXPECT_EQ (node[ids::training].toString(), "");
        EXPECT_EQ ((juce::int64) node[ids::grammarSeed], 42);
        // The register names follow the same octave rule as the steps: 36 / 12 - 2 is 1 and 60 /
        // 12 - 2 is 3, hence C1 to C3.
        EXPECT_EQ (node[ids::grammarStory].toString(), "Bass, 1 bar of 16 steps, seed 42, register C1 to C3.");
        // Text that is not an ISO 8601 time parses to time zero, so a result other than 0 shows
        // that a real time stamp was written.
        EXPECT_NE (juce::Time::fromISO8601 (node[ids::generated].toString()).toMilliseconds(), 0);

        // No author set: no name and no address leave the machine with the line.
        EXPECT_FALSE (node.hasProperty (ids::user));
        EXPECT_FALSE (node.hasProperty (ids::email));
    }

    const auto report = side (false)[ids::grammarReport].toString();
    EXPECT_EQ (report, side (true)[ids::grammarReport].toString());
    const auto parsed = juce::JSON::parse (report);
    EXPECT_EQ ((int) parsed["a"]["attacks"], 16);
    EXPECT_EQ ((int) parsed["b"]["rests"], 16);

    const auto keys = selkor::test::keysAsPythonReadsThem (report);

    // Skipping leaves the case here, so without Python only the check of key order is lost. The
    // checks above have already run.
    if (keys.isEmpty())
        GTEST_SKIP() << "python3 is not available";

    // Order matters as well as presence. The second line is side A, and the third is side B, which
    // has no lowest or highest because a line of rests contains no note.
    EXPECT_EQ (keys, "sequencer,style,role,flavour,seed,steps,bars,barSteps,registerLo,registerHi,repairs,"
                     "articulated,microMean,microSpread,coincidence,thirdShare,attacks,gates,draws,skipped,a,b\n"
                     "steps,attacks,rests,ties,slides,accents,approachNotes,anchored,density,lowest,highest\n"
                     "steps,attacks,rests,ties,slides,accents,approachNotes,anchored,density");
}

// Name and address are handled separately: setting the name alone must not bring an email property
// with it.
TEST_F (SelkorEngineMelodicGrammar, TheAuthorGoesOnTheLineOnlyWhenTheUserSetIt)
{
    auto* file = engine.settings.getUserSettings();
    ASSERT_NE (file, nullptr);
    file->setValue ("author/name", "Ada");

    engine.writeMelodicGrammarRun (bassRun ({ melodicRest() }));

    EXPECT_EQ (side (false)[ids::user].toString(), "Ada");
    EXPECT_FALSE (side (false).hasProperty (ids::email));
}

TEST_F (SelkorEngineMelodicGrammar, TheWriteBackIsOneNamedUndoStepAndKeepsEachSideAsAPattern)
{
    writeLocalSide (false);
    writeLocalSide (true);
    // A deep copy, since another handle to root would change along with the write and make the
    // comparison after the undo meaningless.
    const auto before = root.createCopy();

    engine.writeMelodicGrammarRun (bassRun ({ melodicAttack (50) }, { melodicAttack (52) }));

    const auto name = parseTransactionName (engine.undoManager.getCurrentTransactionName());
    EXPECT_EQ (name.actionId, "melodic-generate-algorithmic");
    EXPECT_EQ (name.label, "hand-built");
    EXPECT_TRUE (side (false)[ids::name].toString().isNotEmpty());
    EXPECT_TRUE (side (true)[ids::name].toString().isNotEmpty());
    EXPECT_EQ ((int) side (false)[ids::rootKey], 2);

    // A single undo has to restore both sides along with the names they were given, so the write
    // and the storing of the patterns must share one transaction.
    ASSERT_TRUE (engine.undoManager.undo());
    EXPECT_TRUE (root.getChildWithName (ids::melodic).isEquivalentTo (before.getChildWithName (ids::melodic)));
}

// The answer uses the same words as the sides argument of generateMelodicGrammar, where the empty
// string stands for both sides. "none" is a separate answer, so that nothing written by the
// grammar is not mistaken for both.
TEST_F (SelkorEngineMelodicGrammar, SidesWrittenByTheGrammar)
{
    const auto grammarSide = [this] (bool anti, const char* source, int steps)
    {
        auto node = getOrCreateMelodicPattern (root, anti, nullptr);
        node.removeAllChildren (nullptr);
        node.setProperty (ids::source, source, nullptr);

        for (int i = 0; i < steps; ++i)
            node.appendChild (juce::ValueTree (ids::step), nullptr);
    };

    // The last row has the right source but no steps, and such a side does not count as written.
    // In the third row "trained" shows that a source other than "grammar" is not counted either.
    const struct { const char* patternSource; int patternSteps; const char* antiSource; int antiSteps; const char* sides; } cases[] {
        { "grammar", 4, "grammar", 4, "" },
        { "grammar", 4, "local", 4, "pattern" },
        { "trained", 4, "grammar", 1, "antiPattern" },
        { "grammar", 0, "local", 4, "none" },
    };

    for (const auto& c : cases)
    {
        grammarSide (false, c.patternSource, c.patternSteps);
        grammarSide (true, c.antiSource, c.antiSteps);
        EXPECT_EQ (engine.melodicGrammarSides(), c.sides);
    }

    root.removeChild (root.getChildWithName (ids::melodic), nullptr);
    EXPECT_EQ (engine.melodicGrammarSides(), "none");
}

// The lookup returns the engine's tempo unchanged at 15. The lower limit of 20 applies later, when
// the run is written and milliseconds are turned into micro units.
TEST_F (SelkorEngineMelodicGrammar, TheTempoIsTheStylesElseTheEngines)
{
    engine.setTempo (15.0);
    EXPECT_DOUBLE_EQ (engine.melodicGrammarTempo (selkor::test::parseValid (R"({"meta": {"tempoDefault": 90}})")), 90.0);
    EXPECT_DOUBLE_EQ (engine.melodicGrammarTempo (selkor::test::parseValid ("{}")), 15.0);

    // The engine's 15 bpm is measured as 20: a 750 ms step.
    auto attack = melodicAttack (48);
    attack.microMs = 10.0;
    auto run = bassRun ({ attack });
    run.tempo = engine.melodicGrammarTempo (selkor::test::parseValid ("{}"));
    engine.writeMelodicGrammarRun (run);
    // 10 ms of a 750 ms step is 5.12 units of 384, stored as 5. Without the limit the step would
    // last 1000 ms and the result would be 3.84, stored as 4.
    EXPECT_EQ ((int) side (false).getChild (0)[ids::micro], 5);
}

// Seed 0 means the seed stored on the line, so the same style and length must give the same steps
// on both sides.
TEST_F (SelkorEngineMelodicGrammar, SeedZeroRunsTheGrammarWithTheStoredSeedAgain)
{
    useShippedStyles();
    engine.generateMelodicGrammar (42, 16, "acid-303", {});

    ASSERT_EQ (side (false).getNumChildren(), 16);
    ASSERT_EQ (side (true).getNumChildren(), 16);
    EXPECT_EQ ((juce::int64) side (false)[ids::grammarSeed], 42);
    EXPECT_EQ (root[ids::melodicWrittenByStyle].toString(), "acid-303");
    EXPECT_EQ (root[ids::melodicWrittenByEngine].toString(), "style");

    const auto pattern = stepsXml (false), anti = stepsXml (true);
    // Puts the thread's generator into a known state that has nothing to do with seed 42. A run
    // that drew a fresh seed from it would fail the checks below.
    selkor::seedThreadRandom (7);
    engine.generateMelodicGrammar (0, 16, "acid-303", {});

    EXPECT_EQ ((juce::int64) side (false)[ids::grammarSeed], 42);
    EXPECT_EQ ((juce::int64) side (true)[ids::grammarSeed], 42);
    EXPECT_EQ (stepsXml (false), pattern);
    EXPECT_EQ (stepsXml (true), anti);
}

// With seed 0 and no side named, the run is limited to the sides whose source is "grammar". Here
// that is the pattern alone, so the anti-pattern written by hand keeps its source and its steps.
TEST_F (SelkorEngineMelodicGrammar, SeedZeroWithoutASideRewritesWhatTheGrammarWroteLast)
{
    useShippedStyles();
    writeLocalSide (true);
    engine.generateMelodicGrammar (9, 16, "acid-303", "pattern");
    const auto anti = stepsXml (true);

    EXPECT_EQ (engine.melodicGrammarSides(), "pattern");
    engine.generateMelodicGrammar (0, 16, "acid-303", {});

    EXPECT_EQ ((juce::int64) side (false)[ids::grammarSeed], 9);
    EXPECT_EQ (side (true)[ids::source].toString(), "local");
    EXPECT_EQ (stepsXml (true), anti);
}

// Covers the same rule when the run is started by regenerateFromStyle, which gets neither a seed
// nor a side from the caller.
TEST_F (SelkorEngineMelodicGrammar, AStyleChangeRunsTheGrammarAgainOnTheSidesItWrote)
{
    useShippedStyles();
    // The algorithmic source has to be selected first, and the assertion below confirms it.
    engine.parameters.getParameter ("MELODIC:SOURCE")->setValueNotifyingHost (0.0f);
    ASSERT_FALSE (engine.melodicSourceIsTrained());
    writeLocalSide (true);
    engine.generateMelodicGrammar (9, 16, "acid-303", "pattern");
    const auto anti = stepsXml (true);
    const auto revision = engine.undoManager.editRevision.load();

    engine.regenerateFromStyle();

    // The pattern would look the same if nothing had run, because the stored seed repeats the
    // line. The changed revision is what shows that it was written again.
    EXPECT_NE (engine.undoManager.editRevision.load(), revision) << "the melodic view's generator ran";
    EXPECT_EQ (engine.undoManager.lastActionId, "melodic-generate-algorithmic");
    EXPECT_EQ ((juce::int64) side (false)[ids::grammarSeed], 9) << "seed 0 reuses the stored seed";
    EXPECT_EQ (side (false).getNumChildren(), 16);
    EXPECT_EQ (side (true)[ids::source].toString(), "local");
    EXPECT_EQ (stepsXml (true), anti) << "a side written by hand stays";
}

// The style exists but cannot write a melodic line. The root still records which style and engine
// were asked for, while the melodic node stays exactly as it was and one line is logged.
TEST_F (SelkorEngineMelodicGrammar, AStyleWithoutABassOrLeadPipelineOnlyMarksTheRoot)
{
    useShippedStyles();
    writeLocalSide (false);
    const auto before = root.getChildWithName (ids::melodic).createCopy();
    const selkor::test::ScopedLogCapture log;

    engine.generateMelodicGrammar (5, 16, "electro", {});

    EXPECT_EQ (log.countLinesContaining ("generateMelodicGrammar: style 'electro' has no bass or lead pipeline"), 1);
    EXPECT_EQ (root[ids::melodicWrittenByStyle].toString(), "electro");
    EXPECT_EQ (root[ids::melodicWrittenByEngine].toString(), "style");
    EXPECT_TRUE (root.getChildWithName (ids::melodic).isEquivalentTo (before));
}

// Unlike a known style without a pipeline, an unknown one must not mark the root either, so the
// whole tree is compared and not just the melodic node.
TEST_F (SelkorEngineMelodicGrammar, AnUnknownStyleWritesNothing)
{
    useShippedStyles();
    const auto before = root.createCopy();
    const selkor::test::ScopedLogCapture log;

    engine.generateMelodicGrammar (5, 16, "no-such-style", {});

    EXPECT_EQ (log.countLinesContaining ("generateMelodicGrammar: no melodic style 'no-such-style'"), 1);
    EXPECT_TRUE (root.isEquivalentTo (before));
}

// The dice passes seed 0 to generateMelodic, which draws a new seed here, whereas
// generateMelodicGrammar takes 0 as a request for the stored one.
TEST_F (SelkorEngineMelodicGrammar, TheAlgorithmicDiceDrawsAFreshSeedForTheCurrentStyle)
{
    useShippedStyles();
    auto* source = engine.parameters.getRawParameterValue ("MELODIC:SOURCE");
    ASSERT_NE (source, nullptr);
    source->store (0.0f);
    writeLocalSide (true);

    for (const auto threadSeed : { 3, 4 })
    {
        selkor::seedThreadRandom (threadSeed);
        engine.generateMelodic (0, 8, 1.0f, "pattern");

        const auto seed = (juce::int64) side (false)[ids::grammarSeed];
        // The drawn seed is at least 1, since a stored 0 could not be told from the request to
        // reuse a seed, and it stays below 2 to the power of 30.
        EXPECT_GE (seed, 1);
        EXPECT_LT (seed, juce::int64 (1) << 30);
        EXPECT_EQ (side (false)[ids::style].toString(), engine.currentMelodicStyleId());
        EXPECT_EQ (side (false).getNumChildren(), 8);
        EXPECT_EQ (side (true)[ids::source].toString(), "local");
    }
}
