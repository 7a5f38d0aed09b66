/*
 * Runs engine.generateRhythmGrammar with small fixture styles and checks what it leaves in the
 * rhythm node, the knobs, the undo history and the log. The fixture copies the styles into its own
 * StyleTree, loads a library from there and drops the rhythm node, so a test begins without a
 * pattern. A run goes from style id to roles and from roles to voices, and ends in step lists plus
 * a stored seed, story and report, which the tests read back through the helpers. Within a test, a
 * later run sees what an earlier one stored.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"
#include "Service/Styles/StyleLoader.h"
#include "Support/EngineStateFixture.h"
#include "Support/LogCapture.h"
#include "Support/StyleTree.h"
#include "Utility/ThreadRandom.h"
#include "Engine/Undo/TransactionName.h"

#include <gtest/gtest.h>

namespace ids = selkor::ids;

namespace
{
    /** An engine whose style library is the rhythm generation fixtures: "gen-timing" (a kick with
        a 70 ms mean on step 0, a hat with swing 60 on every step), "gen-snares" (two roles on
        "SD" and one on "SH", which no voice plays), "gen-cycle5" and "gen-cycle20" (a kick on
        its own loop) and "gen-broken" (its entry names no pipeline). The state starts without a
        rhythm node, at 120 bpm, with the looseness knob at the styles' own 50. */
    class SelkorEngineRhythmGeneration : public selkor::test::EngineStateFixture
    {
    protected:
        // The style files and the chord folder must be in place before loadStyleLibrary reads
        // them. The tempo matters to the timing test: at 120 bpm a sixteenth lasts 60000 / 120 / 4
        // = 125 ms.
        SelkorEngineRhythmGeneration()
        {
            juce::File (SELKOR_TESTS_FOLDER).getChildFile ("Fixtures/RhythmGeneration").copyDirectoryTo (tree.root);
            tree.copyShipped ("style.schema.json");
            tree.factory.getChildFile ("chord").createDirectory();
            engine.styleLoader = std::make_unique<Service::StyleLoader> (tree.factory, tree.user);
            engine.styleLoader->loadStyleLibrary();

            root.removeChild (root.getChildWithName (ids::rhythm), nullptr);
            engine.setTempo (120.0);
            setRawParameter ("RHYTHM:GEN:LOOSENESS", 50.0f);
            engine.undoManager.clearUndoHistory();
        }

        // Stores straight into the parameter's atomic, with no conversion to 0..1 and no notice to
        // the host. The assertion sits in a void helper because a constructor can't hold a fatal
        // one; on an unknown id it leaves this helper while the caller runs on.
        void setRawParameter (const char* parameterId, float value)
        {
            auto* raw = engine.parameters.getRawParameterValue (parameterId);
            ASSERT_NE (raw, nullptr) << parameterId;
            raw->store (value);
        }

        // Looked up anew on each call, because the node is absent until something creates it;
        // until then the result is an invalid tree.
        juce::ValueTree rhythm() const { return root.getChildWithName (ids::rhythm); }

        /** Every voice's step list, as XML, for comparing whole patterns. */
        juce::String stepsXml (int voice) const
        {
            const auto pattern = getVoicePattern (getVoice (rhythm(), voice));
            return pattern.isValid() ? pattern.toXmlString() : juce::String();
        }

        juce::StringArray allStepsXml() const
        {
            juce::StringArray all;

            for (int voice = 0; voice < Sequencer::numRhythmVoices; ++voice)
                all.add (stepsXml (voice));

            return all;
        }

        // Returns zero-based step indices in rising order, so a backbeat in one bar of sixteenths
        // reads { 4, 12 }. Steps at or past the given count are not looked at.
        std::vector<int> hitSteps (int voice, int steps = 16) const
        {
            std::vector<int> hits;

            for (int n = 0; n < steps; ++n)
                if (getStepTrig (rhythm(), voice, n))
                    hits.push_back (n);

            return hits;
        }

        // Counts lines, not occurrences: a line that holds the text twice adds 1.
        static int countLines (const selkor::test::ScopedLogCapture& log, const juce::String& part)
        {
            int count = 0;

            for (const auto& line : log.getLines())
                count += line.contains (part) ? 1 : 0;

            return count;
        }

        selkor::test::StyleTree tree;
    };
}

TEST_F (SelkorEngineRhythmGeneration, SeedZeroDrawsAStoredSeedThatARerunRepeats)
{
    selkor::seedThreadRandom (11);
    engine.generateRhythmGrammar (0, 16, "gen-snares");

    // The accepted range is 1 to 1073741823, which leaves 0 free to mean that the caller gave no
    // seed.
    const auto seed = (juce::int64) rhythm()[ids::grammarSeed];
    EXPECT_GE (seed, 1);
    EXPECT_LT (seed, juce::int64 (1) << 30);
    EXPECT_EQ (getVoiceGenSeed (rhythm(), 1), seed);
    EXPECT_EQ (hitSteps (1), (std::vector<int> { 4, 12 }));

    const auto first = allStepsXml();
    // The thread's generator now starts elsewhere, so a fresh draw would be expected to give
    // another seed. Equal seed and equal steps show that the second zero took the stored one.
    selkor::seedThreadRandom (12);
    engine.generateRhythmGrammar (0, 16, "gen-snares");

    EXPECT_EQ ((juce::int64) rhythm()[ids::grammarSeed], seed);
    EXPECT_EQ (allStepsXml(), first);
}

TEST_F (SelkorEngineRhythmGeneration, RolesTakeVisibleVoicesOfTheirInstrumentInOrder)
{
    auto pattern = engine.editableRhythmTree();
    // Voice 5 plays the right instrument but is hidden, so the second SD role must pass over it to
    // voice 7. Its hit on step 6 shows whether the run leaves a hidden voice's steps alone.
    setVoiceInstrument (pattern, 5, "SD", nullptr);
    setVoiceHidden (pattern, 5, true, nullptr);
    setStepTrig (pattern, 5, 6, true, nullptr);
    setVoiceInstrument (pattern, 7, "SD", nullptr);
    // Voice 9 gets a hit and an accent that no role will claim. Both have to be gone after the
    // run: a voice without a role is cleared unless it is hidden, as voice 5 is.
    setStepTrig (pattern, 9, 0, true, nullptr);
    setStepAccent (pattern, 9, 0, true, nullptr);
    const auto hiddenBefore = stepsXml (5);
    engine.undoManager.clearUndoHistory();

    engine.generateRhythmGrammar (3, 16, "gen-snares");

    EXPECT_EQ (hitSteps (1), (std::vector<int> { 4, 12 }));
    EXPECT_EQ (hitSteps (7), (std::vector<int> { 3, 11 }));
    EXPECT_EQ (stepsXml (5), hiddenBefore);
    EXPECT_TRUE (hitSteps (9).empty());
    EXPECT_FALSE (getStepAccent (rhythm(), 9, 0));

    const auto story = rhythm()[ids::grammarStory].toString();
    EXPECT_TRUE (story.startsWith ("1 bar of 16 steps, seed 3.")) << story;
    EXPECT_TRUE (story.contains (" Lanes: backbeat on SD, ghost on SD.")) << story;
    EXPECT_TRUE (story.contains (" No lane for shaker.")) << story;

    const auto report = juce::JSON::parse (rhythm()[ids::grammarReport].toString());
    ASSERT_TRUE (report.isObject());
    EXPECT_EQ (report["style"].toString(), "gen-snares");
    EXPECT_EQ ((int) report["seed"], 3);
    // A role without a voice stays in the report: the shaker is still the third entry, with placed
    // false, so these indices follow the style's roles and not the voices.
    EXPECT_EQ (report["roles"][2]["role"].toString(), "shaker");
    EXPECT_FALSE ((bool) report["roles"][2]["placed"]);
    EXPECT_EQ (report["roles"][1]["lane"].toString(), "SD");
    EXPECT_EQ ((int) report["onsets"], 6);
}

TEST_F (SelkorEngineRhythmGeneration, SwingAndTimingBecomeMicroTiming)
{
    // Step n is expected to be swung when n % swungStepMod equals swungStepRest: 2 and 1 pick
    // steps 1, 3, 5 and so on, 4 and 2 pick steps 2, 6, 10 and 14.
    struct Case { float grid; int swungStepMod; int swungStepRest; int micro; };

    // Grid 1 swings the odd sixteenths by 0.2 of a step, any other grid the steps at 2 mod 4 by 0.4.
    for (const auto& c : { Case { 1.0f, 2, 1, 77 }, Case { 0.0f, 4, 2, 154 } })
    {
        SCOPED_TRACE (c.grid);
        setRawParameter ("RHYTHM:SWING:GRID", c.grid);
        // The knob, one voice swing and one voice nudge start away from neutral, so the checks at
        // the end show that the run resets them.
        engine.setParameterChildValue ("RHYTHM:SWING", 62.0f);
        auto pattern = engine.editableRhythmTree();
        ::setVoiceSwing (pattern, 3, 60, nullptr);
        ::setVoiceNudge (pattern, 4, 5, nullptr);
        // Made inside the loop, so each pass counts the lines of its own run and the expected 1
        // doesn't grow to 2.
        const selkor::test::ScopedLogCapture log;

        engine.generateRhythmGrammar (9, 16, "gen-timing");

        // Micro offsets count 384 to a step: 0.2 * 384 = 76.8 rounds to 77, and 0.4 * 384 = 153.6
        // rounds to 154.
        for (int n = 0; n < 16; ++n)
            EXPECT_EQ (getStepMicro (rhythm(), 2, n), n % c.swungStepMod == c.swungStepRest ? c.micro : 0) << "step " << n;

        // 70 ms of a 125 ms step is 215 / 384 of a step: held to 191.
        EXPECT_EQ (getStepMicro (rhythm(), 0, 0), 191);
        // The loose match and the full one must both give 1, which rules out a second clamp line
        // with another count or style.
        EXPECT_EQ (countLines (log, "micro offsets clamped"), 1);
        EXPECT_EQ (countLines (log, "generateRhythmGrammar: 1 micro offsets clamped to half a step (style gen-timing)"), 1);
        EXPECT_EQ (engine.parameters.getRawParameterValue ("RHYTHM:SWING")->load(), 50.0f);

        for (int voice = 0; voice < Sequencer::numRhythmVoices; ++voice)
        {
            EXPECT_EQ (getVoiceSwing (rhythm(), voice), 0) << "voice " << voice;
            EXPECT_EQ (getVoiceNudge (rhythm(), voice), 0) << "voice " << voice;
        }
    }
}

TEST_F (SelkorEngineRhythmGeneration, ARolesOwnLoopIsHeldToTheRun)
{
    struct Case { const char* style; int voiceSteps; };

    // A loop shorter than the 16-step run is kept, so 5 stays 5; a longer one is cut to the run,
    // so 20 becomes 16. The report must give the length after that limit.
    for (const auto& c : { Case { "gen-cycle5", 5 }, Case { "gen-cycle20", 16 } })
    {
        SCOPED_TRACE (c.style);
        engine.generateRhythmGrammar (4, 16, c.style);

        EXPECT_EQ (getVoiceSteps (rhythm(), 0), c.voiceSteps);

        const auto report = juce::JSON::parse (rhythm()[ids::grammarReport].toString());
        EXPECT_EQ ((int) report["roles"][0]["steps"], c.voiceSteps);
    }
}

TEST_F (SelkorEngineRhythmGeneration, TheRunIsOneNamedUndoStep)
{
    // The first run gives undo a generated pattern to return to, and clearing the history leaves
    // the second run as the one thing to undo.
    engine.generateRhythmGrammar (3, 16, "gen-snares");
    const auto before = allStepsXml();
    engine.undoManager.clearUndoHistory();

    engine.generateRhythmGrammar (5, 16, "gen-timing");

    const auto name = parseTransactionName (engine.undoManager.getCurrentTransactionName());
    EXPECT_EQ (name.actionId, "rhythm-generate-algorithmic");
    EXPECT_EQ (name.label, "gen-timing");
    EXPECT_EQ (rhythm()[ids::source].toString(), "grammar");
    EXPECT_EQ (rhythm()[ids::style].toString(), "gen-timing");
    EXPECT_EQ (root[ids::rhythmWrittenByStyle].toString(), "gen-timing");
    EXPECT_EQ (root[ids::rhythmWrittenByEngine].toString(), "style");
    // If both runs gave the same steps, the comparison after undo would pass even when undo did
    // nothing.
    EXPECT_NE (allStepsXml(), before);

    ASSERT_TRUE (engine.undoManager.undo());
    EXPECT_EQ (allStepsXml(), before);
    EXPECT_EQ ((int) rhythm()[ids::grammarSeed], 3);
}

TEST_F (SelkorEngineRhythmGeneration, AnUnknownStyleWritesNothing)
{
    engine.generateRhythmGrammar (3, 16, "gen-snares");
    // A deep copy is needed because ValueTree handles share their data: a plain copy of root would
    // change along with it and the comparison could not fail.
    const auto before = root.createCopy();
    const selkor::test::ScopedLogCapture log;

    engine.generateRhythmGrammar (5, 16, "x");

    EXPECT_EQ (countLines (log, "generateRhythmGrammar: no rhythm style 'x'"), 1);
    EXPECT_TRUE (root.isEquivalentTo (before));
}

TEST_F (SelkorEngineRhythmGeneration, AGrammarRefusalLeavesEveryVoiceUntouched)
{
    engine.generateRhythmGrammar (3, 16, "gen-snares");
    const auto before = allStepsXml();
    const selkor::test::ScopedLogCapture log;

    engine.generateRhythmGrammar (5, 16, "gen-broken");

    EXPECT_EQ (countLines (log, "generateRhythmGrammar: rhythm pipeline 'missing.pipe' has no stages"), 1)
        << log.getLines().joinIntoString ("\n");
    EXPECT_EQ (allStepsXml(), before);
    EXPECT_EQ ((int) rhythm()[ids::grammarSeed], 3);
    // Unlike an unknown id, a refused pipeline does change root: gen-broken is named as the
    // writing style while the steps and seed 3 of the earlier run stay. So this test compares
    // steps and seed, not the whole tree.
    EXPECT_EQ (root[ids::rhythmWrittenByStyle].toString(), "gen-broken");
}

TEST_F (SelkorEngineRhythmGeneration, TheNewLengthReachesThePlaybackSide)
{
    // Lowered first, so that finding it raised afterwards is due to the run and not to the setup.
    SelkorEngineTestAccess::crossThread (engine).snapshotRebuildRequested = false;

    engine.generateRhythmGrammar (3, 12, "gen-snares");

    EXPECT_EQ (getPatternSteps (rhythm()), 12);
    EXPECT_EQ (engine.getRhythmPatternLength(), 12);
    EXPECT_TRUE (engine.snapshotRebuildRequested().load());
    EXPECT_TRUE (engine.panelsRefreshPending().load());
}

using SelkorEngineRhythmGenerationRobustness = SelkorEngineRhythmGeneration;

TEST_F (SelkorEngineRhythmGenerationRobustness, OutsideStepCountsAndStoredSeedsAreHeld)
{
    struct Case { int steps; int expected; juce::var storedSeed; };

    // Step counts are held to 1..128, even at the two ends of int. None of the stored values is a
    // usable seed, so a run asked for seed 0 must draw one.
    for (const auto& c : { Case { std::numeric_limits<int>::min(), 1, "abc" }, Case { 0, 1, -0.0 },
                           Case { 1000, 128, juce::var() }, Case { std::numeric_limits<int>::max(), 128, "" } })
    {
        SCOPED_TRACE (c.steps);
        // Written again on each pass, since the run before left a valid seed that the next zero
        // would reuse.
        engine.editableRhythmTree().setProperty (ids::grammarSeed, c.storedSeed, nullptr);

        engine.generateRhythmGrammar (0, c.steps, "gen-timing");

        EXPECT_EQ (getPatternSteps (rhythm()), c.expected);
        const auto seed = (juce::int64) rhythm()[ids::grammarSeed];
        EXPECT_GE (seed, 1);
        EXPECT_LT (seed, juce::int64 (1) << 30);
        EXPECT_EQ (juce::JSON::parse (rhythm()[ids::grammarReport].toString())["steps"], juce::var (c.expected));
    }
}
