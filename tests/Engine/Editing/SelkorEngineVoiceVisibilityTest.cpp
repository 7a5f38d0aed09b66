/*
 * Checks how the engine hides, shows, mutes and clears rhythm voices, and how voices and melodic
 * sides are handed to a device. A typical test edits the rhythm tree directly with a null undo
 * manager, publishes the pattern, and then runs one engine command. It compares the undo action
 * that command opened, the flags in the tree and the engine's own read-outs, which have to agree.
 * Rhythm flags are read from a newly fetched engine.rhythmTree() after the command, not from the
 * handle used for the set-up.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"
#include "Service/Playback/RigRoutes.h"
#include "Support/VoiceLineFixture.h"

#include <gtest/gtest.h>

namespace
{
    namespace ids = selkor::ids;

    using SelkorEngineVoiceVisibility = selkor::test::VoiceLineFixture;

    /** Every voice but the ones given gets a trig on step 0. */
    void trigEveryVoiceBut (juce::ValueTree& rhythm, std::initializer_list<int> emptyVoices)
    {
        // One trig on step 0 is enough for a voice to stop counting as empty. An empty list trigs
        // all 21 voices, 0 to 20.
        for (int voice = 0; voice < 21; ++voice)
            if (std::find (emptyVoices.begin(), emptyVoices.end(), voice) == emptyVoices.end())
                setStepTrig (rhythm, voice, 0, true, nullptr);
    }
}

TEST_F (SelkorEngineVoiceVisibility, HidingEmptyVoicesWhenNoneIsEmptyStillOpensItsStep)
{
    auto rhythm = makeShownRhythm (16);
    trigEveryVoiceBut (rhythm, {});
    engine.publishRhythmPattern (-1);

    // The command opens its undo step even though it finds no voice to hide.
    EXPECT_EQ (actionOpenedBy ([this] { engine.hideAllEmptyRhythmVoices(); }), "rhythm-hide-all-empty");
    EXPECT_TRUE (engine.allRhythmVoicesShown());
    // Holds together with the line above: with no empty voice in the pattern, there is none left
    // to hide.
    EXPECT_TRUE (engine.allEmptyVoicesHidden());
}

TEST_F (SelkorEngineVoiceVisibility, HidingTheCurrentEmptyVoiceMovesTheCurrentVoiceToTheFirstShownOne)
{
    auto rhythm = makeShownRhythm (16);
    trigEveryVoiceBut (rhythm, { 0, 1, 6 });
    // The current voice must be one of the empty ones, otherwise hiding would give no reason to
    // move it.
    SelkorEngineTestAccess::crossThread (engine).cachedValues.currentRhythmVoice.setValue (1, nullptr);
    engine.publishRhythmPattern (-1);
    EXPECT_FALSE (engine.allEmptyVoicesHidden());

    engine.hideAllEmptyRhythmVoices();

    rhythm = engine.rhythmTree();

    for (int voice = 0; voice < 21; ++voice)
        EXPECT_EQ (isVoiceHidden (rhythm, voice), voice == 0 || voice == 1 || voice == 6) << voice;

    // Voices 0 and 1 are hidden, so the search from the top ends at 2. Voice 6 is hidden too but
    // lies behind the first shown one.
    EXPECT_EQ (loadCached (engine.cachedValues().currentRhythmVoice), 2);
    EXPECT_TRUE (engine.allEmptyVoicesHidden());

    // One step takes it all back, the current voice included.
    engine.undoManager.undo();
    EXPECT_FALSE (isVoiceHidden (engine.rhythmTree(), 1));
    EXPECT_EQ (loadCached (engine.cachedValues().currentRhythmVoice), 1);
}

TEST_F (SelkorEngineVoiceVisibility, UntrainedVoicesAreThoseTheModelDoesNotKnowOrWithoutAnInstrument)
{
    installRhythmModel ("voice.bin", "X");   // BD, SD, CH, OH
    auto rhythm = makeShownRhythm (16);
    trigEveryVoiceBut (rhythm, {});
    // Voice 4 loses its instrument and voice 5 gets one the model knows. This shows that being
    // trained follows from the instrument's name, not from the voice's index.
    setVoiceInstrument (rhythm, 4, "", nullptr);
    setVoiceInstrument (rhythm, 5, "OH", nullptr);
    engine.publishRhythmPattern (-1);

    // An empty name counts as untrained, which is why voice 4 has to be hidden below.
    EXPECT_FALSE (engine.isInstrumentTrained (""));
    EXPECT_EQ (actionOpenedBy ([this] { engine.hideAllUntrainedRhythmVoices(); }), "rhythm-hide-all-untrained");

    rhythm = engine.rhythmTree();

    for (int voice = 0; voice < 21; ++voice)
    {
        // The expected flag is worked out from each voice's own instrument, so the loop holds for
        // whatever instruments the untouched voices start with.
        const auto instrument = ::getVoiceInstrument (rhythm, voice);
        const auto known = instrument == "BD" || instrument == "SD" || instrument == "CH" || instrument == "OH";
        EXPECT_EQ (isVoiceHidden (rhythm, voice), ! known) << voice << " " << instrument;
    }

    EXPECT_TRUE (isVoiceHidden (rhythm, 4));
    EXPECT_FALSE (isVoiceHidden (rhythm, 5));
    EXPECT_TRUE (engine.allUntrainedVoicesHidden());
    // Every voice has a trig, so the unused voices are exactly the untrained ones and both
    // read-outs turn true together.
    EXPECT_TRUE (engine.allUnusedVoicesHidden());
}

TEST_F (SelkorEngineVoiceVisibility, HidingUnusedVoicesHidesTheEmptyAndTheUntrained)
{
    installRhythmModel ("voice.bin", "X");
    auto rhythm = makeShownRhythm (16);
    trigEveryVoiceBut (rhythm, { 1 });   // voice 1 is SD: trained, but empty
    engine.publishRhythmPattern (-1);
    EXPECT_FALSE (engine.allUnusedVoicesHidden());

    engine.hideAllUnusedRhythmVoices();

    rhythm = engine.rhythmTree();
    // Voice 0 has a trig and an instrument the model knows, so neither reason to hide it applies.
    EXPECT_FALSE (isVoiceHidden (rhythm, 0));
    EXPECT_TRUE (isVoiceHidden (rhythm, 1));
    // Voice 20 has a trig, so it can only be hidden here for its untrained instrument. Voice 1
    // above covers the opposite case.
    EXPECT_TRUE (isVoiceHidden (rhythm, 20));
    EXPECT_TRUE (engine.allUnusedVoicesHidden());
}

TEST_F (SelkorEngineVoiceVisibility, ShowingAllVoicesUnhidesEvenVoicesWithoutAnInstrument)
{
    auto rhythm = makeShownRhythm (16);

    for (int voice : { 0, 7, 20 })
        setVoiceHidden (rhythm, voice, true, nullptr);

    // Voice 20 is now both hidden and without an instrument, and showing all voices must not pass
    // over it.
    setVoiceInstrument (rhythm, 20, "", nullptr);
    engine.publishRhythmPattern (-1);
    EXPECT_FALSE (engine.allRhythmVoicesShown());

    EXPECT_EQ (actionOpenedBy ([this] { engine.showAllRhythmVoices(); }), "rhythm-show-all");

    EXPECT_TRUE (engine.allRhythmVoicesShown());

    for (int voice = 0; voice < 21; ++voice)
        EXPECT_FALSE (engine.isRhythmVoiceHidden (voice)) << voice;
}

TEST_F (SelkorEngineVoiceVisibility, ReadOutsWithoutARhythmNodeSayNothingIsHidden)
{
    // No rhythm is made in this test. The three hidden read-outs answer false here, unlike in a
    // pattern that has no empty voice, where the answer is true.
    EXPECT_FALSE (engine.allEmptyVoicesHidden());
    EXPECT_FALSE (engine.allUntrainedVoicesHidden());
    EXPECT_FALSE (engine.allUnusedVoicesHidden());
    EXPECT_TRUE (engine.allRhythmVoicesShown());
}

TEST_F (SelkorEngineVoiceVisibility, MuteWritesEvenAnUnchangedFlagAndReachesTheAudioSide)
{
    makeShownRhythm (16);

    struct Case { bool muted; const char* actionId; };

    // The second case mutes a voice that is already muted and still expects a step. The last one
    // goes back to unmuted.
    for (auto c : { Case { true, "rhythm-lane-mute" }, Case { true, "rhythm-lane-mute" }, Case { false, "rhythm-lane-unmute" } })
    {
        SCOPED_TRACE (c.actionId);
        EXPECT_EQ (actionOpenedBy ([&] { engine.setRhythmVoiceMuted (3, c.muted); }), c.actionId);
        EXPECT_EQ (isVoiceMuted (engine.rhythmTree(), 3), c.muted);
        EXPECT_EQ (engine.isRhythmVoiceMuted (3), c.muted);
    }

    // The step still open is the unmute from the last case, and its label is the voice's display
    // name.
    EXPECT_EQ (openTransaction().label, engine.getVoiceDisplayName (3));
    // Valid voices are 0 to 20, so 21 and -1 are just outside on either side and read as not
    // muted.
    EXPECT_FALSE (engine.isRhythmVoiceMuted (21));
    EXPECT_FALSE (engine.isRhythmVoiceMuted (-1));
}

TEST_F (SelkorEngineVoiceVisibility, DeviceOwnershipWritesOnlyAChange)
{
    makeShownRhythm (16);

    struct Case { bool owned; const char* actionId; };

    // The flag the voice already has opens nothing and leaves nothing to undo.
    for (auto c : { Case { false, "" }, Case { true, "rhythm-lane-device-owned" }, Case { true, "" },
                    Case { false, "rhythm-lane-selkor-plays" } })
    {
        // Two cases share the empty action id, so the trace adds the flag to tell them apart.
        SCOPED_TRACE (juce::String (c.actionId) + (c.owned ? " owned" : " plays"));
        // Counted before the call, because a write without a step of its own would join the
        // transaction already open, and the empty action id alone would not show that.
        const auto actionsBefore = engine.undoManager.getNumActionsInCurrentTransaction();
        EXPECT_EQ (actionOpenedBy ([&] { engine.setRhythmVoiceDeviceOwned (2, c.owned); }), c.actionId);
        EXPECT_EQ (isVoiceDeviceOwned (engine.rhythmTree(), 2), c.owned);
        EXPECT_EQ (engine.isRhythmVoiceDeviceOwned (2), c.owned);

        if (juce::String (c.actionId).isEmpty())
        {
            EXPECT_EQ (engine.undoManager.getNumActionsInCurrentTransaction(), actionsBefore);
        }
    }
}

TEST_F (SelkorEngineVoiceVisibility, AMelodicSideIsHandedToItsDeviceOnceAndOnlyWithItsOwnStepWhenAsked)
{
    // A ValueTree is a handle to shared data, so this copy sees what the engine writes later.
    auto state = engine.parameters.state;

    EXPECT_EQ (actionOpenedBy ([this] { engine.setMelodicSideDeviceOwned (1, true, true); }), "melodic-device-owned");
    EXPECT_EQ (openTransaction().label, "Melodic B");
    EXPECT_TRUE (engine.isMelodicSideDeviceOwned (1));
    EXPECT_FALSE (engine.isMelodicSideDeviceOwned (0));
    EXPECT_TRUE (isLineDeviceOwned (state, "B"));

    // Side B is already owned, so asking again opens nothing. The next call does change side A,
    // but passes false as its last argument: the write happens without a step of its own.
    EXPECT_EQ (actionOpenedBy ([this] { engine.setMelodicSideDeviceOwned (1, true, true); }), "");
    EXPECT_EQ (actionOpenedBy ([this] { engine.setMelodicSideDeviceOwned (0, true, false); }), "");
    EXPECT_TRUE (isLineDeviceOwned (state, "A"));
    EXPECT_TRUE (engine.isMelodicSideDeviceOwned (0));

    EXPECT_EQ (actionOpenedBy ([this] { engine.setMelodicSideDeviceOwned (1, false, true); }), "melodic-selkor-plays");
    EXPECT_FALSE (isLineDeviceOwned (state, "B"));
    EXPECT_FALSE (engine.isMelodicSideDeviceOwned (1));

    // The tree is what counts: a reload hands side A back when the tree says so.
    setLineDeviceOwned (state, "A", false, nullptr);
    EXPECT_FALSE (engine.refreshLineDeviceOwnership());
    EXPECT_FALSE (engine.isMelodicSideDeviceOwned (0));

    // Sides are 0 for A and 1 for B; the numbers next to them are ignored.
    for (int side : { -1, 2 })
        EXPECT_EQ (actionOpenedBy ([&] { engine.setMelodicSideDeviceOwned (side, true, true); }), "") << side;
}

TEST_F (SelkorEngineVoiceVisibility, ClearingAllTriggersLeavesStepsBeyondThePatternLength)
{
    auto rhythm = makeShownRhythm (24);

    // Step 15 is the last one inside a length of 16 and step 20 lies beyond it, so the two sit on
    // either side of the cut made below.
    for (int voice : { 0, 9 })
        for (int step : { 3, 15, 20 })
            setStepHitKind (rhythm, voice, step, 5, nullptr);

    // A pattern cut to 16 steps keeps its stored steps beyond them.
    rhythm.setProperty (ids::steps, 16, nullptr);
    engine.publishRhythmPattern (-1);

    EXPECT_EQ (actionOpenedBy ([this] { engine.clearAllRhythmTriggers(); }), "rhythm-clear-all-triggers");

    rhythm = engine.rhythmTree();

    for (int voice : { 0, 9 })
    {
        EXPECT_EQ (getStepHitKind (rhythm, voice, 3), 0);
        EXPECT_EQ (getStepHitKind (rhythm, voice, 15), 0);
        // Only steps 0 to 15 are cleared; the hit kind stored at step 20 stays 5.
        EXPECT_EQ (getStepHitKind (rhythm, voice, 20), 5);
    }
}
