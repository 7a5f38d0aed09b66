/*
 * Rolls chord parts through the engine's generateChords and checks what lands in the state tree:
 * the steps, the seed and source record, the JSON report, the story sentence and the deviation
 * lanes. The fixture points the models folder at an empty folder and swaps in a style form given
 * as JSON, so a test decides which layers, macros or intensity shape its roll. Tests then read the
 * tree back through pattern(), report(), storyBlocks() and stepIs(). Trained sampling needs a
 * model file, which one test writes from cyclingChordModel(); without it the trained source falls
 * back to the style. Fixed seeds make the rolls repeatable.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/LaneDeviation.h"
#include "Service/Styles/StyleLoader.h"
#include "Service/Models/TrainedModelFiles.h"
#include "Support/ChordFormStyle.h"
#include "Support/EngineStateFixture.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace ids = selkor::ids;

namespace
{
    // A row of the chord genre list, not a trained genre number: the model file is found by
    // passing this row through trainedGenreIndex() first.
    constexpr int popGenre = 2;

    /** A trained chord model whose every 18-byte context has one successor, so it samples the
        same lines round and round: a chord on three lines (accent and slide differ, root and
        shape do not), then another chord. */
    juce::MemoryBlock cyclingChordModel()
    {
        // Four lines of 11 characters, 44 in total. An 18-character window spans more than one
        // line, which is what tells the three similar Zdg lines apart and leaves a single
        // successor for a window.
        const std::string text = "Zdg;!0$0#1\nZdg;!1$0#1\nZdg;!0$1#1\nUcg;!0$0#1\n";
        constexpr size_t context = 18;
        // Repeats the first 19 characters after the end, so windows that start near the end wrap
        // round to the beginning. The last window starts at 43, covers 43 to 60 and has its
        // successor at 61, inside the 63 characters.
        const auto doubled = text + text.substr (0, context + 1);
        std::map<std::string, char> successors;

        // The 44 windows are all different, so the map ends up with 44 entries and no successor
        // overwrites another.
        for (size_t i = 0; i < text.size(); ++i)
            successors[doubled.substr (i, context)] = doubled[i + context];

        // The start context ends the cycle's last line, so sampling begins with its first.
        const auto start = text.substr (text.size() - context);

        juce::MemoryOutputStream out;
        // Byte position where the successor records begin: 20 bytes of fixed fields, the 18-byte
        // start context, then 22 bytes (context plus a four-byte offset) per entry. With 44
        // entries that is 20 + 18 + 968 = 1006. A change to the fields written below has to be
        // matched here.
        const auto base = (juce::uint32) (20 + context + (context + 4) * successors.size());
        out.write ("QCLM", 4);
        out.writeShort (1);
        out.writeShort ((short) context);
        out.writeInt ((int) successors.size());
        out.writeInt (1);
        out.writeInt ((int) base);
        out.write (start.data(), context);

        // Offsets count from the base, not from the start of the file. A record takes six bytes,
        // so the entries get 0, 6, 12 and so on.
        int offset = 0;

        for (const auto& entry : successors)
        {
            out.write (entry.first.data(), context);
            out.writeInt (offset);
            offset += 1 + 5;
        }

        // Walks the same map in the same sorted order as the loop above; that is what makes the
        // n-th offset point at the n-th record. Here a record is a byte of 1, the successor
        // character and its weight as a four-byte float.
        for (const auto& entry : successors)
        {
            out.writeByte (1);
            out.writeByte (entry.second);
            out.writeFloat (1.0f);
        }

        return out.getMemoryBlock();
    }

    /** An engine on the Pop chord genre, whose style's form can be set per test, with its
        models folder pointed at an empty temporary folder. */
    class SelkorEngineChordGeneration : public selkor::test::EngineStateFixture
    {
    protected:
        // The base fixture has already built the engine and the models member exists by the time
        // this body runs. The undo history is cleared last, so a test's undo cannot reach back
        // into this setup.
        SelkorEngineChordGeneration()
        {
            selkor::setModelsFolderOverride (models.folder.getFullPathName());
            useForm (R"({"home": {"dwell": 8, "macros": {"flow": 100}}})");
            SelkorEngineTestAccess::configuration (engine).chordGenre = popGenre;
            engine.undoManager.clearUndoHistory();
        }

        // Runs before the members are destroyed, so the override is gone before the temporary
        // folder object it names.
        ~SelkorEngineChordGeneration() override { selkor::setModelsFolderOverride ({}); }

        // Replaces the engine's style loader as a whole. A test may call it again between rolls;
        // the next generateChords then works from the new form.
        void useForm (const juce::String& statesJson) { engine.styleLoader = style.load (statesJson); }

        // Looks the pattern up again on each call, so a test sees the tree as the latest roll left
        // it. A value kept across a roll has to be a copy or text, because a ValueTree handle
        // shares its node.
        juce::ValueTree pattern() const { return getChordPattern (root); }

        juce::var report() const { return juce::JSON::parse (pattern()[ids::report].toString()); }

        /** The block texts of the story's " Progression: " sentence. */
        juce::StringArray storyBlocks() const
        {
            const auto story = pattern()[ids::story].toString();
            const auto progression = story.fromFirstOccurrenceOf (" Progression: ", false, false)
                                          .upToFirstOccurrenceOf (".", false, false);
            juce::StringArray blocks;

            for (auto rest = progression; rest.isNotEmpty(); rest = rest.fromFirstOccurrenceOf (" - ", false, false))
                blocks.add (rest.upToFirstOccurrenceOf (" - ", false, false));

            return blocks;
        }

        /** Replaces the chord part by these steps, without undo. */
        void setChordSteps (std::initializer_list<juce::NamedValueSet> steps)
        {
            root.removeChild (root.getChildWithName (ids::chord), nullptr);
            auto chords = getOrCreateChordPattern (root, nullptr);

            for (const auto& properties : steps)
            {
                juce::ValueTree step (ids::step);

                for (const auto& property : properties)
                    step.setProperty (property.name, property.value, nullptr);

                chords.appendChild (step, nullptr);
            }
        }

        // A missing property counts as 0, and so does a step index outside the pattern, because an
        // invalid tree returns the default. A false result therefore does not prove that the step
        // exists.
        bool stepIs (int index, const juce::Identifier& property) const
        {
            return (int) pattern().getChild (index).getProperty (property, 0) != 0;
        }

        selkor::test::ChordFormStyle style;
        selkor::test::TemporaryFolder models { "selkor-chord-generation-models" };
    };
}

TEST_F (SelkorEngineChordGeneration, StepCountsAreHeldToOneAnd128)
{
    struct Case { int steps, planned; };

    for (auto c : { Case { 0, 1 }, Case { -4, 1 }, Case { 5, 5 }, Case { 300, 128 } })
    {
        SCOPED_TRACE (c.steps);
        // The arguments are the genre row, the seed, the step count, the root key and the source,
        // where 0 is algorithmic and 1 is trained. Counts of 0 and -4 give one step and 300 gives
        // 128, and the property, the child nodes and the report must agree on it.
        engine.generateChords (popGenre, 7, c.steps, 0, 0);

        EXPECT_EQ ((int) pattern()[ids::steps], c.planned);
        EXPECT_EQ (pattern().getNumChildren(), c.planned);
        EXPECT_EQ ((int) report()["steps"], c.planned);
    }
}

TEST_F (SelkorEngineChordGeneration, TheRollWritesItsRecordAndRepeatsWithTheSeed)
{
    engine.generateChords (popGenre, 1234, 8, 5, 0);
    // A deep copy, because the second roll below writes into the same state and a plain handle
    // would then be compared with itself.
    const auto first = pattern().createCopy();

    EXPECT_EQ ((juce::int64) first[ids::genSeed], 1234);
    EXPECT_EQ ((int) first[ids::rootKey], 5);
    EXPECT_EQ (first[ids::source].toString(), "algorithmic");
    EXPECT_EQ ((int) first[ids::generatedBy], 0);
    EXPECT_EQ (first[ids::name].toString(), "Pop");
    EXPECT_TRUE (first[ids::story].toString().startsWith ("Pop, F Major, 8 steps, seed 1234, algorithmic."));
    EXPECT_EQ (root[ids::chordWrittenByStyle].toString(), "pop-chords");
    EXPECT_EQ (root[ids::chordWrittenByEngine].toString(), "style");

    const auto parsed = report();
    EXPECT_EQ (parsed["sequencer"].toString(), "chord");
    EXPECT_EQ (parsed["style"].toString(), "pop-chords");
    EXPECT_EQ (parsed["section"].toString(), "home");
    EXPECT_EQ ((int) parsed["chords"], parsed["blocks"].size());
    // One line, with the keys in the order they were added.
    EXPECT_FALSE (first[ids::report].toString().containsChar ('\n'));
    EXPECT_EQ (parsed.getDynamicObject()->getProperties().getName (0).toString(), "sequencer");
    EXPECT_EQ (parsed.getDynamicObject()->getProperties().getName (18).toString(), "rests");

    // Seed 0 takes the stored seed and writes the same steps again.
    engine.generateChords (popGenre, 0, 8, 5, 0);

    // Compares the step nodes alone. The stored seed is 1234, so passing 0 has to reproduce that
    // roll.
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE (pattern().getChild (i).isEquivalentTo (first.getChild (i))) << i;
}

// Locks three steps of one roll, rolls again with a different seed, and checks both that the nodes
// survive untouched and that the report and the story mark exactly their blocks.
TEST_F (SelkorEngineChordGeneration, LockedStepsKeepTheirNodesAndTheirBlocksSayLocked)
{
    engine.generateChords (popGenre, 3, 8, 0, 0);

    // Three locked chords on steps 4 to 6, each with a property no roll writes.
    const std::pair<int, const char*> chords[] { { 2, "3,7" }, { 5, "4,7" }, { 9, "4,7,10" } };

    for (int i = 4; i <= 6; ++i)
    {
        auto step = pattern().getChild (i);
        step.removeAllProperties (nullptr);
        step.setProperty (ids::key, chords[i - 4].first, nullptr);
        step.setProperty (ids::octave, 2, nullptr);
        step.setProperty (ids::intervals, chords[i - 4].second, nullptr);
        step.setProperty (ids::lock, 1, nullptr);
        // The extra property tells a kept node from one rewritten with the same chord, since a
        // rewritten step would lack it.
        step.setProperty ("mark", i, nullptr);
    }

    // Kept as XML text rather than as trees: a tree handle would follow later changes to the node,
    // while text stays as it was before the roll.
    juce::StringArray before;

    for (int i = 4; i <= 6; ++i)
        before.add (pattern().getChild (i).toXmlString());

    engine.generateChords (popGenre, 99, 8, 0, 0);

    for (int i = 4; i <= 6; ++i)
        EXPECT_EQ (pattern().getChild (i).toXmlString(), before[i - 4]) << i;

    const auto blocks = report()["blocks"];
    const auto texts = storyBlocks();
    // The loop below pairs story text b with report block b, so the two lists must have equal
    // length first.
    ASSERT_EQ (texts.size(), blocks.size());
    int lockedBlocks = 0;

    for (int b = 0; b < blocks.size(); ++b)
    {
        const auto step = (int) blocks[b]["step"];
        // Block positions count from 0, as the step nodes do, so the locked chords open blocks at
        // 4, 5 and 6.
        const auto locked = step >= 4 && step <= 6;
        SCOPED_TRACE (texts[b]);

        EXPECT_EQ (texts[b].endsWith (" [locked]"), locked);
        EXPECT_EQ ((bool) blocks[b]["locked"], locked);
        lockedBlocks += locked ? 1 : 0;
    }

    // The loop would also pass if one of the locked blocks were absent from both lists; the count
    // of three rules that out.
    EXPECT_EQ (lockedBlocks, 3);
    EXPECT_EQ ((int) report()["locked"], 3);
    EXPECT_TRUE (pattern()[ids::story].toString().contains ("3 locked blocks kept, the walk re-anchored around them"));
}

TEST_F (SelkorEngineChordGeneration, AHoldIsKeptOnlyBehindAKeptStep)
{
    // Step 0 is a locked chord and step 1 an unlocked hold behind it, so both stay. Step 2 is
    // locked but muted, which does not keep it, and step 3 is a locked hold that now follows a
    // step written anew, so its own lock does not help.
    setChordSteps ({ { { ids::key, 2 }, { ids::octave, 2 }, { ids::intervals, "3,7" }, { ids::lock, 1 } },
                     { { ids::hold, 1 }, { "mark", 1 } },
                     { { ids::mute, 1 }, { ids::lock, 1 } },
                     { { ids::hold, 1 }, { ids::lock, 1 } } });

    const auto first = getChordPattern (root).getChild (0).toXmlString();
    const auto second = getChordPattern (root).getChild (1).toXmlString();

    engine.generateChords (popGenre, 5, 4, 0, 0);

    EXPECT_EQ (pattern().getChild (0).toXmlString(), first);
    EXPECT_EQ (pattern().getChild (1).toXmlString(), second);

    // A muted step and a hold behind it are written anew: no roll writes "lock".
    EXPECT_FALSE (pattern().getChild (2).hasProperty (ids::lock));
    EXPECT_FALSE (pattern().getChild (3).hasProperty (ids::lock));
    EXPECT_TRUE (storyBlocks()[0].endsWith (" [locked]")) << storyBlocks()[0];
}

TEST_F (SelkorEngineChordGeneration, LayersSilenceBlocksOfTheFormState)
{
    // Flow 100 never holds: every step is a block of its own.
    useForm (R"({"home": {"dwell": 8, "macros": {"flow": 100}, "layers": {"chord": "half"}}})");
    engine.generateChords (popGenre, 11, 4, 0, 0);

    // The block list leaves out the silenced steps, so blocks and rests together must make up the
    // four steps. A held step would belong to neither count and make the sum smaller.
    ASSERT_EQ (report()["blocks"].size() + (int) report()["rests"], 4);

    for (int i = 0; i < 4; ++i)
    {
        // "half" silences the odd positions: steps 0 and 2 sound and carry a key, steps 1 and 3
        // are muted and have none, which gives the two rests expected below.
        EXPECT_EQ (stepIs (i, ids::mute), i % 2 == 1) << i;
        EXPECT_EQ (pattern().getChild (i).hasProperty (ids::key), i % 2 == 0) << i;
    }

    EXPECT_EQ ((int) report()["rests"], 2);

    useForm (R"({"home": {"dwell": 8, "macros": {"flow": 100}, "layers": {"chord": "thin"}}})");
    int silenced = 0;

    // Thinning is left to chance, so the rests are summed over 24 rolls and need only be above
    // zero, while the opening step has to sound in each roll. Seeds start at 1 because 0 would
    // reuse the stored seed.
    for (int seed = 1; seed <= 24; ++seed)
    {
        engine.generateChords (popGenre, seed, 8, 0, 0);
        EXPECT_FALSE (stepIs (0, ids::mute)) << seed;
        silenced += (int) report()["rests"];
    }

    EXPECT_GT (silenced, 0);
}

TEST_F (SelkorEngineChordGeneration, IntensityAccentsBlockOpeningsAboveSevenTenths)
{
    struct Case { const char* intensity; bool accents; };

    // An intensity of exactly 0.7 must give no accents at all, so the threshold itself is
    // excluded.
    for (auto c : { Case { "[0.7, 0.7]", false }, Case { "[1, 1]", true } })
    {
        SCOPED_TRACE (c.intensity);
        // The closing braces come after the intensity: the first ends the home state, the second
        // the whole object.
        useForm (juce::String (R"({"home": {"dwell": 8, "macros": {"flow": 100}, "intensity": )") + c.intensity + "}}");
        int accents = 0;

        for (int seed = 1; seed <= 24; ++seed)
        {
            engine.generateChords (popGenre, seed, 8, 0, 0);

            for (int i = 0; i < 8; ++i)
                accents += stepIs (i, ids::accent) ? 1 : 0;
        }

        EXPECT_EQ (accents > 0, c.accents) << accents;

        // [1, 1] accents a block opening with a chance of one half.
        if (c.accents)
        {
            // 24 rolls of 8 one-step blocks make 192 openings, and half of them is 96. The margin
            // allows 66 to 126, more than four standard deviations (about 6.9) to either side.
            EXPECT_NEAR (accents, 96, 30);
        }
    }
}

TEST_F (SelkorEngineChordGeneration, TheSummaryCountsOutsideChordsAndRests)
{
    // Surprise 100 substitutes often; "half" over four one-step blocks makes two rests.
    useForm (R"({"home": {"dwell": 8, "macros": {"flow": 100, "surprise": 100, "richness": 0, "sparseness": 0,
                 "suspension": 0}, "layers": {"chord": "half"}}})");

    auto found = false;

    // Searches for a roll whose counts are exactly one outside chord and two rests, with the other
    // listed counts at zero, so that the story's ending can be compared as one fixed text. The
    // loop stops before rolling again, so pattern() still holds the roll that matched.
    for (int seed = 1; seed <= 3000 && ! found; ++seed)
    {
        engine.generateChords (popGenre, seed, 4, 0, 0);
        const auto counts = report();

        found = (int) counts["outsideKey"] == 1 && (int) counts["rests"] == 2 && (int) counts["colourTones"] == 0
             && (int) counts["bareFifths"] == 0 && (int) counts["inverted"] == 0 && (int) counts["locked"] == 0;
    }

    // Stops here if 3000 seeds gave no match; the checks below would otherwise judge an arbitrary
    // last roll.
    ASSERT_TRUE (found);
    EXPECT_TRUE (pattern()[ids::story].toString().endsWith (" 1 chord steps outside the key (a substitution), 2 rest steps."))
        << pattern()[ids::story].toString();
    EXPECT_EQ (storyBlocks().joinIntoString ("|").contains ("(outside) "), true);
}

TEST_F (SelkorEngineChordGeneration, TrainedTokensHoldARepeatedChord)
{
    const auto file = selkor::chordModelFile (engine.styleLoader->trainedGenreIndex (popGenre));
    // The data and the size come from two separate calls, which build identical blocks. Both
    // temporaries live until the end of the statement, so the pointer stays valid while the file
    // is written.
    ASSERT_TRUE (file.replaceWithData (cyclingChordModel().getData(), cyclingChordModel().getSize()));

    SelkorEngineTestAccess::configuration (engine).chordCouple = 2;
    engine.generateChords (popGenre, 5, 4, 0, 1);

    EXPECT_EQ (pattern()[ids::source].toString(), "trained");
    EXPECT_EQ ((int) pattern()[ids::generatedBy], 1);
    EXPECT_EQ (pattern()[ids::name].toString(), "Pop");

    const auto texts = storyBlocks();
    // Four sampled lines give four steps. The first three agree in root and shape and merge into
    // one block marked x3; the fourth has another chord and opens the second block.
    ASSERT_EQ (texts.size(), 2) << pattern()[ids::story].toString();
    EXPECT_TRUE (texts[0].endsWith (" x3")) << texts[0];
    EXPECT_TRUE (texts[0].startsWith ("G#")) << texts[0];
    EXPECT_TRUE (texts[1].startsWith ("D#")) << texts[1];

    EXPECT_FALSE (stepIs (0, ids::hold));
    EXPECT_TRUE (stepIs (1, ids::hold));
    EXPECT_TRUE (stepIs (2, ids::hold));
    EXPECT_FALSE (stepIs (3, ids::hold));
    // The tokens' accent and slide are written on the held steps too.
    EXPECT_TRUE (stepIs (1, ids::accent));
    EXPECT_TRUE (stepIs (2, ids::slide));
    // Key 8 counted from C is G#, matching the name at the start of the first block's text.
    EXPECT_EQ ((int) pattern().getChild (0)[ids::key], 8);
    EXPECT_EQ ((int) pattern().getChild (0)[ids::octave], 1);

    // The chord couple setting goes on the steps that strike a chord, not on the holds.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ ((int) pattern().getChild (i).getProperty (ids::couple, 0), i == 0 || i == 3 ? 2 : 0) << i;
}

TEST_F (SelkorEngineChordGeneration, TheWrittenScaleIsTheScaleKnobElseTheGenreRows)
{
    struct Case { float scaleKnob; int written; };

    // The Pop row plays in Major, row 1 of the scale list.
    for (auto c : { Case { 0.0f, 1 }, Case { 7.0f, 7 }, Case { 36.0f, 36 }, Case { 37.0f, 1 } })
    {
        SCOPED_TRACE (c.scaleKnob);
        auto* parameter = engine.parameters.getParameter ("CHORD:SCALE");
        ASSERT_NE (parameter, nullptr);
        // The host interface takes values from 0 to 1, so the row number is converted through the
        // parameter's own range.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (c.scaleKnob));

        engine.generateChords (popGenre, 9, 4, 0, 0);
        EXPECT_EQ ((int) pattern()[ids::genScale], c.written);
    }
}

TEST_F (SelkorEngineChordGeneration, TheTrainedSourceWithoutAModelFallsBackToTheStyle)
{
    // Asks for the trained source while the models folder is still empty, so no model file can be
    // found.
    engine.generateChords (popGenre, 5, 4, 0, 1);

    EXPECT_EQ (pattern()[ids::source].toString(), "algorithmic");
    EXPECT_EQ ((int) pattern()[ids::generatedBy], 0);
    EXPECT_EQ (root[ids::chordWrittenByEngine].toString(), "style");
    EXPECT_EQ (pattern().getNumChildren(), 4);
}

TEST_F (SelkorEngineChordGeneration, DeviationLanesAreSeededAndFilledFromTheirSeeds)
{
    engine.setParameterChildValue ("CHORD:BRIGHT:ITERATIONS", 3.0f);
    // Confirms that the new iteration count has reached the cached value the sequencer holds,
    // since the lane lengths below are worked out from that cache.
    ASSERT_EQ (loadCached (engine.chordSequencer.lanes[0].settings[0]), 3);

    // A lane that already has a seed keeps it.
    getOrCreateChordDeviationLane (root, "add7", nullptr).setProperty (ids::seed, 1234, nullptr);

    constexpr juce::int64 seed = 4242;
    engine.generateChords (popGenre, seed, 8, 0, 0);

    std::vector<int> table ((size_t) percentTableSize);

    for (int k = 0; k < 6; ++k)
    {
        const auto* name = selkor::chordDeviationLaneNames[(size_t) k];
        SCOPED_TRACE (name);
        const auto lane = getChordDeviationLane (root, name);
        // Limited to 1 to 16 iterations, so with 8 steps a lane holds between 8 and 128 values,
        // and the highest table index read is 127.
        const auto iterations = juce::jlimit (1, 16, loadCached (engine.chordSequencer.lanes[(size_t) k].settings[0]));

        // Each lane has a generator of its own, offset by its position: lane 0 starts from 4242 +
        // 7919 = 12161, lane 5 from 4242 + 47514 = 51756. The seed kept in lane 1 therefore does
        // not shift the draws of the lanes after it.
        juce::Random draw (seed + (k + 1) * 7919);
        const auto expectedSeed = k == 1 ? 1234 : (juce::int64) draw.nextInt (juce::Range<int> (1, 1073741824));
        EXPECT_EQ ((juce::int64) lane[ids::seed], expectedSeed);

        ASSERT_EQ (lane.getNumChildren(), 8 * iterations);
        // The lane values must be the start of the table that the lane's seed produces, so the
        // seed alone is enough to rebuild them.
        fillPercentTable (expectedSeed, table.data());

        for (int i = 0; i < lane.getNumChildren(); ++i)
            ASSERT_EQ ((int) lane.getChild (i)[ids::value], table[(size_t) i]) << i;
    }

    // The bright lane is lane 0, set to 3 iterations above: 8 * 3 = 24 values.
    EXPECT_EQ (getChordDeviationLane (root, "bright").getNumChildren(), 24);
}

TEST_F (SelkorEngineChordGeneration, OneUndoBringsBackThePartAndItsLanes)
{
    engine.generateChords (popGenre, 1, 8, 0, 0);

    // Lanes without seeds draw new ones from the next roll's seed.
    for (const auto* name : selkor::chordDeviationLaneNames)
        getChordDeviationLane (root, name).removeProperty (ids::seed, nullptr);

    // Copied after the seeds were removed, because undo has to return to lanes without seeds. The
    // removal bypasses the undo manager, so it adds nothing to the history that the single undo
    // would have to pass.
    const auto before = root.getChildWithName (ids::chord).createCopy();

    engine.generateChords (popGenre, 2, 8, 0, 0);
    // Makes sure the second roll changed something; otherwise the comparison after the undo would
    // prove nothing.
    ASSERT_FALSE (root.getChildWithName (ids::chord).isEquivalentTo (before));

    // Undo may put properties back in another order; equivalence ignores it.
    ASSERT_TRUE (engine.undoManager.undo());
    EXPECT_TRUE (root.getChildWithName (ids::chord).isEquivalentTo (before))
        << root.getChildWithName (ids::chord).toXmlString() << "\n" << before.toXmlString();
}
