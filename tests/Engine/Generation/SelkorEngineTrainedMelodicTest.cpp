/*
 * Checks what a roll of a trained melodic model writes into the state. A test installs a model
 * fixture in a slot, calls the engine through generate, then reads the steps and stamps of the
 * pattern and antiPattern sides. The rest covers what a roll keeps from older steps, which sides
 * it writes and stores as files, how it joins the undo history, and that a missing model changes
 * nothing. Both folders are temporary, but the models folder override and the user settings reach
 * beyond one test, so the fixture's destructor resets them.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Presets/PresetManager.h"
#include "Service/Models/TrainedModelFiles.h"
#include "Support/EngineStateFixture.h"
#include "Support/MelodicModelFixtures.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    namespace ids = selkor::ids;

    // A roll from slot 1 is stamped "A" and one from slot 2 "B"; slot 0 asks for any installed
    // model.
    constexpr int slotA = 1, slotB = 2;

    /** An engine whose models folder and pattern library lie in empty temporary folders, with the
        model fixtures to install and a history that starts empty. */
    class SelkorEngineTrainedMelodic : public selkor::test::EngineStateFixture
    {
    protected:
        SelkorEngineTrainedMelodic()
        {
            selkor::setModelsFolderOverride (models.folder.getFullPathName());
            engine.patternManager->setFolders ({ patterns.folder, {}, {} });
            bindWithoutTimer();
            engine.undoManager.clearUndoHistory();
        }

        ~SelkorEngineTrainedMelodic() override
        {
            // This runs in the destructor body, before the temporary folders are destroyed as
            // members, so the override does not outlive the folder it points to.
            selkor::setModelsFolderOverride ({});

            // The settings file outlives the test: an author set here must not reach the next.
            if (auto* file = engine.settings.getUserSettings())
            {
                file->removeValue ("author/name");
                file->removeValue ("author/email");
            }
        }

        /** Copies a model fixture in as the melodic model of a slot. */
        void install (const juce::String& fixtureName, int slot) const
        {
            // A failed ASSERT leaves just this helper, not the test that called it. The test is
            // marked as failed but carries on without the model.
            const auto& fixtures = selkor::test::MelodicModelFixtures::get();
            ASSERT_TRUE (fixtures.written) << fixtures.writerOutput;
            ASSERT_TRUE (fixtures.file (fixtureName).copyFileTo (selkor::melodicModelFile (slot)));
        }

        // Leaves the last argument of the engine call at its default, with which a roll is also
        // stored as a pattern file.
        void generate (int slot, int count, float temperature, const juce::String& target)
        {
            engine.generateMelodicTrained (root, slot, count, temperature, target);
        }

        juce::ValueTree side (bool anti) const { return getMelodicPatternSide (root, anti); }

        /** Gives the side count steps, each with a key, a "micro" and a lane value of its own. */
        void fillSide (bool anti, int count)
        {
            // Appends to whatever the side already holds, outside the undo history. The velocity
            // 10 + i marks each step by its place, so the third step has 12 and can be recognised
            // after a roll.
            auto pattern = getOrCreateMelodicPattern (root, anti, nullptr);

            for (int i = 0; i < count; ++i)
                pattern.appendChild (juce::ValueTree (ids::step, { { ids::key, 7 }, { ids::micro, 40 }, { ids::cnd, 3 },
                                                                   { ids::vel, 10 + i } }),
                                     nullptr);
        }

        // Looks in the folder itself and not below it. A folder that does not exist counts as zero
        // files, which matters where a test deletes it first.
        int storedPatternFiles() const
        {
            return patterns.folder.findChildFiles (juce::File::findFiles, false, "*.slk").size();
        }

        selkor::test::TemporaryFolder models { "selkor-trained-melodic-models" };
        selkor::test::TemporaryFolder patterns { "selkor-trained-melodic-patterns" };
    };
}

TEST_F (SelkorEngineTrainedMelodic, ARollStampsItsSideAndItsSeedGivesTheSameNotesAgain)
{
    install ("melodic.bin", slotA);

    generate (slotA, 24, 2.5f, "pattern");

    const auto pattern = side (false);
    EXPECT_EQ (pattern[ids::temperature].toString(), "2.50");
    EXPECT_EQ (pattern[ids::training].toString(), "A");
    EXPECT_EQ (pattern[ids::source].toString(), "local");
    EXPECT_TRUE (juce::Time::fromISO8601 (pattern[ids::generated].toString()).toMilliseconds() > 0);
    EXPECT_EQ (root[ids::melodicWrittenByStyle].toString(), "A");
    EXPECT_EQ (root[ids::melodicWrittenByEngine].toString(), "trained");

    // The stored seed lies between 1 and 2^30 - 1, so 0 is not a seed a roll may leave behind.
    const auto seed = (juce::int64) pattern[ids::trainedSeed];
    EXPECT_GE (seed, 1);
    EXPECT_LT (seed, juce::int64 (1) << 30);

    std::vector<selkor::MelodicToken> again;
    // Reads the model again with the same count, temperature and stored seed, past the engine, so
    // the seed alone must be enough to repeat the roll. Each step is turned back into a note by
    // key + 12 * (octave + 2).
    ASSERT_TRUE (selkor::readMelodicModel (selkor::melodicModelFile (slotA), 24, 2.5, seed, again));
    ASSERT_EQ (pattern.getNumChildren(), (int) again.size());

    for (int j = 0; j < pattern.getNumChildren(); ++j)
    {
        SCOPED_TRACE (j);
        const auto step = pattern.getChild (j);
        EXPECT_EQ ((int) step[ids::key] + 12 * ((int) step[ids::octave] + 2), again[(size_t) j].note);
        EXPECT_EQ ((int) step[ids::accent], again[(size_t) j].accent);
        EXPECT_EQ ((int) step[ids::slide], again[(size_t) j].slide);
        EXPECT_EQ ((int) step[ids::mute], again[(size_t) j].mute);
    }
}

// Octaves are counted so that key + 12 * (octave + 2) gives the note. Note 60 is key 0 in octave
// 3, and 36 is key 0 in octave 1. Note -1 has to round down to key 11 in octave -3, since 11 + 12
// * -1 = -1; plain integer division would give key -1.
TEST_F (SelkorEngineTrainedMelodic, NotesBecomeKeysAndOctavesWithTheirFlags)
{
    install ("melodic-cycle.bin", slotB);

    generate (slotB, 4, 1.0f, "pattern");

    struct Expected { int key, octave, accent, slide, mute; };

    // 60, -1 (a key below 0 would be no key), 36, then 60 again.
    const Expected expected[] { { 0, 3, 1, 0, 0 }, { 11, -3, 0, 1, 1 }, { 0, 1, 0, 0, 0 }, { 0, 3, 1, 0, 0 } };
    const auto pattern = side (false);
    ASSERT_EQ (pattern.getNumChildren(), 4);

    for (int j = 0; j < 4; ++j)
    {
        SCOPED_TRACE (j);
        const auto step = pattern.getChild (j);
        const auto& e = expected[j];
        EXPECT_EQ ((int) step[ids::key], e.key);
        EXPECT_EQ ((int) step[ids::octave], e.octave);
        EXPECT_EQ ((int) step[ids::accent], e.accent);
        EXPECT_EQ ((int) step[ids::slide], e.slide);
        EXPECT_EQ ((int) step[ids::mute], e.mute);
    }

    EXPECT_EQ (root[ids::melodicWrittenByStyle].toString(), "B");
    EXPECT_EQ ((int) pattern[ids::rootKey], 0);
}

// Twenty old steps meet a roll of eight. The first eight are reused in place, shown by velocities
// 10 to 17 and the kept "cnd", while the other twelve are removed. The old "micro" must go from
// the reused steps, and "init" from the side, whereas the notes text stays.
TEST_F (SelkorEngineTrainedMelodic, OldStepsKeepWhatTheRollDoesNotWriteAndExtraStepsGo)
{
    install ("melodic-cycle.bin", slotA);
    fillSide (false, 20);
    auto pattern = side (false);
    pattern.setProperty (ids::aiNotes, "a slow one", nullptr);
    pattern.setProperty (ids::init, 1, nullptr);

    generate (slotA, 8, 1.0f, "pattern");

    ASSERT_EQ (pattern.getNumChildren(), 8);
    EXPECT_EQ (pattern[ids::aiNotes].toString(), "a slow one");
    EXPECT_FALSE (pattern.hasProperty (ids::init));

    for (int j = 0; j < 8; ++j)
    {
        SCOPED_TRACE (j);
        const auto step = pattern.getChild (j);
        EXPECT_EQ ((int) step[ids::vel], 10 + j);
        EXPECT_EQ ((int) step[ids::cnd], 3);
        EXPECT_FALSE (step.hasProperty (ids::micro));
        EXPECT_NE ((int) step[ids::key], 7);
    }
}

TEST_F (SelkorEngineTrainedMelodic, TheTargetNamesTheSidesWrittenAndStored)
{
    struct Case { const char* target; bool pattern, anti; };

    // Any text but "antiPattern" and the empty one names the pattern, and the pattern is what is stored.
    install ("melodic.bin", slotA);

    for (const auto c : { Case { "", true, true }, Case { "pattern", true, false },
                          Case { "antiPattern", false, true }, Case { "A", true, false } })
    {
        SCOPED_TRACE (c.target);
        // Each case starts from new sides of four steps, so a count of 4 afterwards means
        // untouched and 12 means written. The subtree has been replaced, so the binding is made
        // again before the roll.
        root.removeChild (root.getChildWithName (ids::melodic), nullptr);
        fillSide (false, 4);
        fillSide (true, 4);
        bindWithoutTimer();
        // Removes the folder itself and not just its files, so storing a pattern has to create it
        // again.
        patterns.folder.deleteRecursively();

        generate (slotA, 12, 1.0f, c.target);

        EXPECT_EQ (side (false).getNumChildren(), c.pattern ? 12 : 4);
        EXPECT_EQ (side (true).getNumChildren(), c.anti ? 12 : 4);
        EXPECT_EQ (storedPatternFiles(), (c.pattern ? 1 : 0) + (c.anti ? 1 : 0));

        for (const auto anti : { false, true })
        {
            const auto written = anti ? c.anti : c.pattern;
            const auto name = side (anti)[ids::name].toString();
            EXPECT_EQ (name.isNotEmpty(), written);

            if (written)
                EXPECT_TRUE (patterns.folder.getChildFile (name + ".slk").existsAsFile()) << name;
        }
    }

    // Both sides draw a seed of their own.
    EXPECT_NE (side (false)[ids::trainedSeed].toString(), side (true)[ids::trainedSeed].toString());
}

TEST_F (SelkorEngineTrainedMelodic, TheTemperatureCommandStoresOnlyWhenAsked)
{
    install ("melodic.bin", slotA);

    engine.generateMelodicTrained (root, slotA, 8, 1.0f, {}, false);
    EXPECT_EQ (side (false).getNumChildren(), 8);
    EXPECT_EQ (side (true).getNumChildren(), 8);
    EXPECT_EQ (storedPatternFiles(), 0);

    engine.generateMelodicTrained (root, slotA, 8, 1.0f, {}, true);
    EXPECT_EQ (storedPatternFiles(), 2);
}

TEST_F (SelkorEngineTrainedMelodic, AMissingModelWritesNothing)
{
    install ("melodic.bin", slotA);
    fillSide (false, 4);
    root.setProperty (ids::melodicWrittenByStyle, "techno", nullptr);
    const auto before = root.getChildWithName (ids::melodic).createCopy();

    // Neither slot has a model file, though slot A does, so the roll must not fall back on another
    // slot. The earlier writer "techno" has to stay, as nothing new was written.
    for (const auto slot : { slotB, 21 })
    {
        SCOPED_TRACE (slot);
        generate (slot, 8, 1.0f, {});

        EXPECT_TRUE (root.getChildWithName (ids::melodic).isEquivalentTo (before));
        EXPECT_EQ (root[ids::melodicWrittenByStyle].toString(), "techno");
        EXPECT_FALSE (root.hasProperty (ids::melodicWrittenByEngine));
        EXPECT_EQ (storedPatternFiles(), 0);
    }

    // "Any" with no model installed finds none either.
    ASSERT_TRUE (selkor::melodicModelFile (slotA).deleteFile());
    generate (0, 8, 1.0f, {});
    EXPECT_TRUE (root.getChildWithName (ids::melodic).isEquivalentTo (before));
}

TEST_F (SelkorEngineTrainedMelodic, ARollIsOneUndoStepUnlessANamedLoadTakesIt)
{
    install ("melodic.bin", slotA);
    fillSide (false, 4);
    fillSide (true, 4);
    bindWithoutTimer();
    engine.undoManager.clearUndoHistory();
    const auto before = root.createCopy();

    generate (slotA, 12, 1.0f, {});

    EXPECT_EQ (engine.undoManager.lastActionId, "melodic-generate-trained");
    EXPECT_FALSE (root.isEquivalentTo (before));
    // The history was cleared just before the roll, so one undo that leaves nothing more to undo
    // proves that both sides and their stamps were written in a single step.
    ASSERT_TRUE (engine.undoManager.undo());
    EXPECT_FALSE (engine.undoManager.canUndo());
    EXPECT_TRUE (side (false).isEquivalentTo (before.getChildWithName (ids::melodic).getChildWithName (ids::pattern)));
    EXPECT_FALSE (root.hasProperty (ids::melodicWrittenByEngine));

    // Inside a named load the roll opens nothing of its own.
    const auto revision = engine.undoManager.editRevision.load();
    {
        // The setter puts the flag back at the end of the scope, even if the roll throws. The undo
        // above left four steps on the anti side, so the twelve found below show that the roll did
        // run while the edit revision stood still.
        const juce::ScopedValueSetter<bool> load (SelkorEngineTestAccess::messageThread (engine).loadingNamedState, true);
        generate (slotA, 12, 1.0f, {});
    }
    EXPECT_EQ (engine.undoManager.editRevision.load(), revision);
    EXPECT_EQ (side (true).getNumChildren(), 12);
}

// The settings are read anew at each roll, and name and email are independent: with just a name
// set, the side gets a user and no email property. An unset value leaves the property out and does
// not write empty text.
TEST_F (SelkorEngineTrainedMelodic, TheAuthorIsWrittenOnlyWhenTheUserGaveOne)
{
    install ("melodic.bin", slotA);
    auto* file = engine.settings.getUserSettings();
    ASSERT_NE (file, nullptr);

    generate (slotA, 8, 1.0f, "pattern");
    EXPECT_FALSE (side (false).hasProperty (ids::user));
    EXPECT_FALSE (side (false).hasProperty (ids::email));

    file->setValue ("author/name", "Ada");
    generate (slotA, 8, 1.0f, "pattern");
    EXPECT_EQ (side (false)[ids::user].toString(), "Ada");
    EXPECT_FALSE (side (false).hasProperty (ids::email));

    file->setValue ("author/email", "ada@example.org");
    generate (slotA, 8, 1.0f, "pattern");
    EXPECT_EQ (side (false)[ids::email].toString(), "ada@example.org");
}
