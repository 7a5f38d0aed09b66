/*
 * Checks what happens when a line of step records, or tracks decoded from a device, is written
 * into the voices of a rhythm. A test makes a shown rhythm, prepares voices with values that
 * differ from the defaults, calls the engine and compares the rhythm tree, the warnings and the
 * undo step with what it expects. An import takes a map from target names such as "rhythm:3" or
 * "melodicB" to zero-based device tracks. The tree is read from the engine again after a write or
 * an undo, so that the checks see its current rhythm node.
 */
#include "SelkorEngine.h"
#include "Engine/Core/EngineUtilities.h"
#include "Service/Patterns/DeviationLanes.h"
#include "Service/Hardware/DecodedPattern.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"
#include "Support/VoiceLineFixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    namespace ids = selkor::ids;
    namespace hw = Service::Hardware;

    using SelkorEngineVoiceLines = selkor::test::VoiceLineFixture;

    // Device mappings and patterns arrive over SysEx.
    using SelkorEngineVoiceLinesRobustness = selkor::test::VoiceLineFixture;

    /** count active records with notes first, first + 1, ... */
    std::vector<VoiceStep> lineOf (int count, int firstNote)
    {
        std::vector<VoiceStep> records ((size_t) count);

        for (int i = 0; i < count; ++i)
        {
            records[(size_t) i].active = true;
            records[(size_t) i].note = firstNote + i;
            records[(size_t) i].velocity = 100;
            records[(size_t) i].length = 50;
        }

        return records;
    }

    const hw::DeviceProfile& digitakt() { return hw::digitaktIIProfile(); }

    /** tracks device tracks of steps steps each, step 0 of every track on with note 60 + track. */
    hw::DecodedPattern devicePattern (int tracks, int steps)
    {
        hw::DecodedPattern pattern;

        for (int t = 0; t < tracks; ++t)
        {
            hw::DecodedTrack track;
            // The index counts from 0, while warnings and labels count from 1: index 0 shows up as
            // track 1 or "T1".
            track.index = t;
            track.length = steps;
            // The steps have to exist before step 0 is filled in, so the helper needs at least one
            // step.
            track.steps.resize ((size_t) steps);
            track.steps[0].on = true;
            track.steps[0].note = 60 + t;
            track.steps[0].velocity = 100;
            pattern.tracks.push_back (track);
        }

        return pattern;
    }

    // Takes the outputs of one import. The tests make a new one for each call, so the warnings of
    // one case cannot leak into the next.
    struct ImportRun
    {
        bool result = false;
        juce::String error;
        juce::StringArray warnings;
    };
}

//==============================================================================
TEST_F (SelkorEngineVoiceLines, ALongerLineGrowsThePatternAndKeepsTheOtherVoices)
{
    auto rhythm = makeShownRhythm (16);

    // Voice 5 is the bystander: its hits at 0, 5 and 15 must survive when voice 3 makes the
    // pattern grow from 16 to 24 steps.
    for (int step : { 0, 5, 15 })
        setStepHitKind (rhythm, 5, step, 2, nullptr);

    ASSERT_TRUE (engine.writeLineIntoVoice (lineOf (24, 40), 3, {}));

    rhythm = engine.rhythmTree();
    EXPECT_EQ (getPatternSteps (rhythm), 24);
    // A line as long as the pattern leaves the voice's own step count at 0. A count is stored when
    // the line is shorter, as with 12 records in a 16-step pattern.
    EXPECT_EQ (::getVoiceSteps (rhythm, 3), 0);

    for (int step = 0; step < 16; ++step)
        EXPECT_EQ (getStepHitKind (rhythm, 5, step), step == 0 || step == 5 || step == 15 ? 2 : 0) << step;

    for (int step = 0; step < 24; ++step)
    {
        EXPECT_TRUE (getStepTrig (rhythm, 3, step)) << step;
        EXPECT_EQ (getStepNote (rhythm, 3, step), 40 + step);
    }

    EXPECT_EQ (::getVoiceNote (rhythm, 3), 40);
}

TEST_F (SelkorEngineVoiceLines, AShorterLineGetsItsOwnLengthAndBlankStepsAfterIt)
{
    auto rhythm = makeShownRhythm (16);

    // These steps lie behind the 12 records about to be written. Their values differ from the
    // defaults, so a step that was not cleared shows up.
    for (int step : { 12, 13, 15 })
    {
        setStepHitKind (rhythm, 3, step, 5, nullptr);
        setStepNote (rhythm, 3, step, 70, nullptr);
        setStepProbability (rhythm, 3, step, 40, nullptr);
        setStepMicro (rhythm, 3, step, 30, nullptr);
    }

    ASSERT_TRUE (engine.writeLineIntoVoice (lineOf (12, 50), 3, {}));

    rhythm = engine.rhythmTree();
    EXPECT_EQ (getPatternSteps (rhythm), 16);
    // The pattern keeps its 16 steps, because a shorter line does not shrink it. The voice gets
    // the length 12 instead.
    EXPECT_EQ (::getVoiceSteps (rhythm, 3), 12);

    for (int step = 12; step < 16; ++step)
    {
        SCOPED_TRACE (step);
        EXPECT_EQ (getStepHitKind (rhythm, 3, step), 0);
        // A blank step holds note -1, meaning no note of its own, and probability 100 instead of
        // 0.
        EXPECT_EQ (getStepNote (rhythm, 3, step), -1);
        EXPECT_EQ (getStepProbability (rhythm, 3, step), 100);
        EXPECT_EQ (getStepMicro (rhythm, 3, step), 0);
    }
}

TEST_F (SelkorEngineVoiceLines, TheVoiceNoteIsTheFirstActiveRecordsNote)
{
    struct Case { std::vector<int> activeNotes; int voiceNote; };

    // -1: an inactive record (its note is set but must not count).
    for (const auto& c : { Case { { -1, -1, -1 }, 50 }, Case { { -1, 61, 64 }, 61 } })
    {
        auto rhythm = makeShownRhythm (16);
        ::setVoiceNote (rhythm, 3, 50, nullptr);

        std::vector<VoiceStep> records (c.activeNotes.size());

        for (size_t i = 0; i < records.size(); ++i)
        {
            records[i].active = c.activeNotes[i] >= 0;
            // Inactive records carry 90, a note that no case expects, so a pick that ignores the
            // active flag fails.
            records[i].note = c.activeNotes[i] >= 0 ? c.activeNotes[i] : 90;
        }

        ASSERT_TRUE (engine.writeLineIntoVoice (records, 3, {}));
        EXPECT_EQ (::getVoiceNote (engine.rhythmTree(), 3), c.voiceNote);

        // Removes the rhythm so that the next case starts from a new one, without the steps and
        // note of this case.
        engine.parameters.state.removeChild (engine.rhythmTree(), nullptr);
    }
}

TEST_F (SelkorEngineVoiceLines, WritingALineResetsTheDeviationLanesAndShowsAndUnmutesTheVoice)
{
    auto rhythm = makeShownRhythm (16);
    const auto parameterId = selkor::rhythmVoiceParameterId (3, "trigger", "iterations");
    ASSERT_NE (engine.parameters.getParameter (parameterId), nullptr);
    // Moves the parameter away from its default; the reset has to reach this parameter as well as
    // the values in the tree.
    engine.setParameterChildValue (parameterId, 7.0f);

    for (const auto* lane : { "trigger", "accent", "ratchet", "humanize" })
    {
        setVoiceDeviationParameter (rhythm, 3, lane, ids::repeats, 5, nullptr);
        setVoiceDeviationParameter (rhythm, 3, lane, ids::pulses, 3, nullptr);
        setVoiceDeviationParameter (rhythm, 3, lane, ids::baseline, 30, nullptr);
    }

    setVoiceHidden (rhythm, 3, true, nullptr);
    setVoiceMuted (rhythm, 3, true, nullptr);
    // Brings the mute to the engine's live state before the write, so that the isRhythmVoiceMuted
    // check at the end sees a change.
    engine.publishRhythmPattern (-1);

    ASSERT_TRUE (engine.writeLineIntoVoice (lineOf (4, 60), 3, {}));

    rhythm = engine.rhythmTree();
    EXPECT_EQ ((int) engine.parameterNode (parameterId)[ids::value], deviationParameterDefault (ids::iterations));

    for (const auto* lane : { "trigger", "accent", "ratchet", "humanize" })
    {
        SCOPED_TRACE (lane);

        // Goes through iterations, impact, threshold and rotation too, although the test changed
        // just repeats and pulses in the tree. The baseline is checked apart, against a plain 0.
        for (const auto& identifier : { ids::iterations, ids::repeats, ids::impact, ids::threshold, ids::pulses, ids::rotation })
            EXPECT_EQ (getVoiceDeviationParameter (rhythm, 3, lane, identifier), deviationParameterDefault (identifier))
                << identifier.toString();

        EXPECT_EQ (getVoiceDeviationParameter (rhythm, 3, lane, ids::baseline), 0);
    }

    EXPECT_FALSE (isVoiceHidden (rhythm, 3));
    EXPECT_FALSE (isVoiceMuted (rhythm, 3));
    EXPECT_FALSE (engine.isRhythmVoiceMuted (3));
}

TEST_F (SelkorEngineVoiceLines, AFrozenLineTakesItsSidesHueAndAChannelWithinRange)
{
    struct Case { bool sideB; int channel, hue, storedChannel, frozen; };

    // Channels are held to 1 to 16: 17 is stored as 16, and 0 as 1. Side B gives hue 240 and
    // frozen state 2, the other side hue 0 and state 1.
    for (auto c : { Case { true, 17, 240, 16, 2 }, Case { false, 0, 0, 1, 1 }, Case { false, 9, 0, 9, 1 } })
    {
        SCOPED_TRACE (c.channel);
        makeShownRhythm (16);

        ASSERT_TRUE (engine.freezeLineIntoVoice (lineOf (8, 60), 3, c.sideB, c.channel, "FRZ B"));

        const auto rhythm = engine.rhythmTree();
        EXPECT_EQ (::getVoiceHue (rhythm, 3), c.hue);
        EXPECT_EQ (getVoiceChannel (rhythm, 3), c.storedChannel);
        // Frozen is a state number and not a flag, so the side can be read back from it.
        EXPECT_EQ (isVoiceFrozen (rhythm, 3), c.frozen);
        EXPECT_EQ (getVoiceLabel (rhythm, 3), "FRZ B");

        engine.parameters.state.removeChild (engine.rhythmTree(), nullptr);
    }
}

TEST_F (SelkorEngineVoiceLinesRobustness, ABadVoiceOrNoRecordsWriteNothing)
{
    makeShownRhythm (16);

    // Voices run from 0 to 20, so 21 is the first number past the end. The largest int catches a
    // check that adds to the number before comparing it.
    for (int voice : { -1, 21, std::numeric_limits<int>::max() })
        EXPECT_FALSE (engine.writeLineIntoVoice (lineOf (4, 60), voice, {})) << voice;

    EXPECT_FALSE (engine.writeLineIntoVoice ({}, 3, {}));

    // More than 128 records: the first 128 are written.
    ASSERT_TRUE (engine.writeLineIntoVoice (lineOf (200, 0), 2, {}));
    // The pattern grows to 128 for the records that are kept, not to 200. Their notes run from 0
    // to 127.
    EXPECT_EQ (getPatternSteps (engine.rhythmTree()), 128);
}

//==============================================================================
namespace
{
    // One mapping with the result and warnings it must give. The error is not listed, since it
    // follows from the result.
    struct ImportCase
    {
        const char* name;
        SelkorEngine::DeviceTrackMap mapping;
        bool result;
        juce::StringArray warnings;
    };

    // The expected error when an import writes nothing. A skipped entry adds its warning next to
    // this text and does not replace it.
    const juce::String nothingMapped = "Nothing is mapped to import from Elektron Digitakt II";
}

TEST_F (SelkorEngineVoiceLines, MappingsThatImportNothingSayWhyAndOpenNoStep)
{
    makeShownRhythm (16);

    // Keys with ":w" or ":poly" are options of a target and import nothing alone. A width of 3 on
    // melodicA makes it span 3 tracks, which is skipped with a warning; an unknown target is
    // skipped without one.
    const ImportCase cases[] {
        { "empty", {}, false, {} },
        { "a wide melodic line", { { "melodicA", 0 }, { "melodicA:w", 3 } }, false,
          { "Melodic A spans 3 device tracks - importing a line spread over several tracks is not supported yet, skipped" } },
        { "options only", { { "melodicB:w", 1 }, { "melodicB:poly", 2 } }, false, {} },
        { "unknown target", { { "chord", 0 } }, false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ImportRun run;
        // actionOpenedBy gives the id of the undo step the call opened. An empty id shows that a
        // failed import leaves no empty step in the history.
        const auto opened = actionOpenedBy ([&]
        {
            run.result = engine.importDeviceTracks (digitakt(), devicePattern (8, 16), c.mapping, run.error, &run.warnings);
        });

        EXPECT_EQ (run.result, c.result);
        EXPECT_EQ (run.error, nothingMapped);
        EXPECT_EQ (run.warnings, c.warnings);
        EXPECT_EQ (opened, "");
    }
}

TEST_F (SelkorEngineVoiceLinesRobustness, RhythmTargetsAreDigitsForVoicesZeroToTwentyAndTracksMustExist)
{
    makeShownRhythm (16);

    // Malformed voice numbers are skipped silently, while a track past the end gives a warning.
    // 4294967299 is 2^32 + 3 and would become voice 3 if cut to 32 bits. The largest track is
    // reported as 2147483648, one more than an int can hold, so the count from 1 must be made in a
    // wider type.
    const ImportCase cases[] {
        { "voice 25", { { "rhythm:25", 0 } }, false, {} },
        { "trailing text", { { "rhythm:3x", 0 } }, false, {} },
        { "negative voice", { { "rhythm:-1", 0 } }, false, {} },
        { "sign", { { "rhythm:+3", 0 } }, false, {} },
        { "space", { { "rhythm: 3", 0 } }, false, {} },
        { "no number", { { "rhythm:", 0 } }, false, {} },
        { "long number", { { "rhythm:4294967299", 0 } }, false, {} },
        { "negative track", { { "rhythm:2", -1 } }, false, {} },
        { "missing track", { { "rhythm:1", 0 }, { "rhythm:2", 9 } }, true,
          { "rhythm:2 targets track 10, which Elektron Digitakt II does not have - skipped" } },
        { "largest track", { { "rhythm:2", std::numeric_limits<int>::max() } }, false,
          { "rhythm:2 targets track 2147483648, which Elektron Digitakt II does not have - skipped" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ImportRun run;
        run.result = engine.importDeviceTracks (digitakt(), devicePattern (8, 16), c.mapping, run.error, &run.warnings);

        EXPECT_EQ (run.result, c.result);
        // One good entry is enough for success: the error stays empty, even when another entry was
        // skipped with a warning.
        EXPECT_EQ (run.error, c.result ? juce::String() : nothingMapped);
        EXPECT_EQ (run.warnings, c.warnings);
    }

    // Only the one good entry was written.
    const auto rhythm = engine.rhythmTree();
    // The cases wrote into one shared rhythm, so this looks at what they left behind together.
    EXPECT_TRUE (getStepTrig (rhythm, 1, 0));

    // Voice 2 was the target of tracks that do not exist. Voice 3 would be hit by a loosely parsed
    // or wrapped number, and voice 20 by clamping 25.
    for (int voice : { 2, 3, 20 })
        EXPECT_FALSE (getStepTrig (rhythm, voice, 0)) << voice;
}

TEST_F (SelkorEngineVoiceLines, TracksTheVoicesCannotHoldAreImportedPlainWithAWarning)
{
    makeShownRhythm (16);

    auto longTrack = devicePattern (1, 130);
    auto slide = devicePattern (1, 16);
    slide.tracks[0].steps[2].on = true;
    // The slide sits at index 2, which the warning calls step 3, sliding into step 4.
    slide.tracks[0].steps[2].slide = true;
    auto chords = devicePattern (1, 16);
    // Two tones here and one on step 4 make the 3 in the warning. Counting the tone on step 5,
    // which is off, would make 4.
    chords.tracks[0].steps[0].chordTones = { 64, 67 };
    chords.tracks[0].steps[4].on = true;
    chords.tracks[0].steps[4].chordTones = { 71 };
    chords.tracks[0].steps[5].chordTones = { 72 };   // an off step's tones do not count

    struct Case { const char* name; hw::DecodedPattern pattern; juce::StringArray warnings; };

    const Case cases[] {
        { "long", longTrack, { "Elektron Digitakt II track 1 is 130 steps - imported the first 128" } },
        { "slide", slide, { "Step 3 slides into step 4 on the Elektron Digitakt II; a rhythm voice can't hold a slide, so it plays plain" } },
        { "chord tones", chords, { "3 chord tone(s) on the device were not imported - a rhythm step holds one note today" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ImportRun run;
        run.result = engine.importDeviceTracks (digitakt(), c.pattern, { { "rhythm:4", 0 } }, run.error, &run.warnings);

        EXPECT_TRUE (run.result);
        // A shortened or simplified track still counts as imported: the loss is reported as a
        // warning and never as an error.
        EXPECT_EQ (run.error, "");
        EXPECT_EQ (run.warnings, c.warnings);
    }

    // The long track made the pattern 128 steps, and the two 16-step imports after it did not
    // shrink it again.
    EXPECT_EQ (getPatternSteps (engine.rhythmTree()), 128);
}

TEST_F (SelkorEngineVoiceLines, AnImportIsOneNamedStepThatHandsDeviceVoicesBack)
{
    makeShownRhythm (16);
    engine.setRhythmVoiceDeviceOwned (2, true);
    // Drops what the setup may have put in the history, so that the single undo below can take
    // back nothing but the import.
    engine.undoManager.clearUndoHistory();

    ImportRun run;
    const auto opened = actionOpenedBy ([&]
    {
        run.result = engine.importDeviceTracks (digitakt(), devicePattern (8, 16), { { "rhythm:2", 0 }, { "rhythm:7", 1 } },
                                                run.error, &run.warnings);
    });

    ASSERT_TRUE (run.result);
    EXPECT_EQ (opened, "rhythm-pull-from-device");
    EXPECT_EQ (openTransaction().label, "digitakt-ii");

    // An empty voice without a label takes the track's name.
    EXPECT_EQ (run.warnings, juce::StringArray { "T1 plays in Selkor again - it was handed to the device" });
    // The engine's own state and the flag in the tree are checked apart, since both have to be
    // handed back.
    EXPECT_FALSE (engine.isRhythmVoiceDeviceOwned (2));

    auto rhythm = engine.rhythmTree();
    EXPECT_FALSE (isVoiceDeviceOwned (rhythm, 2));
    EXPECT_EQ (getVoiceLabel (rhythm, 2), "T1");
    EXPECT_EQ (getVoiceLabel (rhythm, 7), "T2");
    // Voice 7 took device track 1, whose first step has note 60 + 1.
    EXPECT_EQ (getStepNote (rhythm, 7, 0), 61);
    EXPECT_EQ (getStepVelocity (rhythm, 7, 0), 100);

    // One undo has to take back both voices, including the hand-back of voice 2 to Selkor, as the
    // whole import is one step.
    engine.undoManager.undo();
    rhythm = engine.rhythmTree();
    EXPECT_FALSE (getStepTrig (rhythm, 7, 0));
    EXPECT_TRUE (isVoiceDeviceOwned (rhythm, 2));
}

TEST_F (SelkorEngineVoiceLines, AMelodicTrackImportedTwiceLandsInTheSameVoice)
{
    auto rhythm = makeShownRhythm (16);
    setStepTrig (rhythm, 20, 3, true, nullptr);   // voice 20 plays: the highest free voice is 19
    engine.publishRhythmPattern (-1);
    // Voice 18 is the next free one below 19. If the second import looked for a free voice again
    // it would land there, so its label is kept for comparison.
    const auto nextLabel = getVoiceLabel (rhythm, 18);

    // In the second round voice 19 already holds the line from the first. It has to be found and
    // used again instead of being passed over as taken.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        ImportRun run;
        run.result = engine.importDeviceTracks (digitakt(), devicePattern (8, 16), { { "melodicB", 2 } }, run.error, &run.warnings);

        EXPECT_TRUE (run.result);
        EXPECT_TRUE (run.warnings.isEmpty()) << run.warnings.joinIntoString (" | ");

        rhythm = engine.rhythmTree();
        EXPECT_EQ (getVoiceLabel (rhythm, 19), "T3");
        // A melodic import leaves its voice frozen. State 2 is the one that freezeLineIntoVoice
        // gives side B, and the target here is melodicB.
        EXPECT_EQ (isVoiceFrozen (rhythm, 19), 2);
        EXPECT_EQ (getStepNote (rhythm, 19, 0), 62);
        EXPECT_EQ (getVoiceLabel (rhythm, 18), nextLabel);
        EXPECT_FALSE (getStepTrig (rhythm, 18, 0));
    }
}
