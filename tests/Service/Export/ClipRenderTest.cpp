/*
 * Checks the finished clips of the whole render against a small fixture song with a chord, a
 * melodic and a rhythm part. Tests change the engine through setters or bound values, publish that
 * state, render in one call, and look at clip ids, lengths, notes, controllers and messages.
 * Lengths either follow the natural cycle of each part, limited by a step and a bar cap, or a
 * fixed number of bars. The first test takes the length arithmetic alone, without an engine. Clips
 * appear in the order chord, melodic, rhythm, while the messages run melodic, rhythm, chord.
 */
#include "Service/Export/ClipPrepareJob.h"
#include "Support/ClipRenderFixture.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    struct ClipRender : selkor::test::ClipRenderFixture
    {
        // Publishing first makes sure that changes made by a test since the last render are seen.
        // Calling renderClipsNow directly is right only when nothing has changed in between.
        ClipRenderResult render (ClipRenderOptions options = {})
        {
            publish();
            return renderClipsNow (engine, options);
        }

        static std::vector<int> notesOf (const MidiClip* clip)
        {
            std::vector<int> notes;

            // A missing clip gives an empty list, so the comparison fails with a readable message
            // instead of a crash.
            if (clip != nullptr)
                for (const auto& n : clip->notes)
                    notes.push_back (n.note);

            return notes;
        }

        // Standard strings let the test framework compare the whole list at once and print it on
        // failure.
        static std::vector<std::string> lines (const juce::StringArray& texts)
        {
            std::vector<std::string> list;

            for (const auto& t : texts)
                list.push_back (t.toStdString());

            return list;
        }
    };
}

TEST (ClipRenderArithmetic, StepsBarsAndCaps)
{
    struct Case { double factor, stepBeats; int numerator, denominator; double spb; };

    // A step is a quarter beat divided by the speed factor, and a bar is numerator * 4 /
    // denominator beats. For 6/8 at double speed that is 3 beats / 0.125 = 24 steps. A factor of
    // zero or less counts as 1, and a meter of 0/0 as 4/4.
    for (auto c : { Case { 1.0, 0.25, 4, 4, 16.0 }, Case { 0.5, 0.5, 4, 4, 8.0 }, Case { 2.0, 0.125, 6, 8, 24.0 },
                    Case { 0.0, 0.25, 0, 0, 16.0 }, Case { -1.0, 0.25, 3, 4, 12.0 } })
    {
        SCOPED_TRACE (c.factor);
        EXPECT_DOUBLE_EQ (stepBeatsForSpeed (c.factor), c.stepBeats);
        EXPECT_DOUBLE_EQ (stepsPerBar (c.factor, c.numerator, c.denominator), c.spb);
    }

    struct CapCase { int maxSteps, maxBars; double spb; int cap; };

    // The cap is the smallest of maxSteps, 16384 and maxBars times the steps per bar, but at least
    // 1. Ten bars of 16 give 160, and one bar of half a step is raised to 1. With maxBars at 0, or
    // no steps per bar, the bar limit drops out.
    for (auto c : { CapCase { 16384, 4096, 16.0, 16384 }, CapCase { 16384, 10, 16.0, 160 }, CapCase { 100000, 0, 16.0, 16384 },
                    CapCase { 0, 0, 16.0, 1 }, CapCase { 500, 1, 0.5, 1 }, CapCase { 500, 4, 0.0, 500 } })
    {
        ClipRenderOptions options;
        options.maxSteps = c.maxSteps;
        options.maxBars = c.maxBars;
        EXPECT_EQ (effectiveStepCap (options, c.spb), c.cap) << c.maxSteps << " " << c.maxBars << " " << c.spb;
    }

    struct BarsCase { double bars; const char* text; };

    // The singular is chosen after rounding to one decimal: 1.004 becomes 1 and so reads "1 bar".
    // A whole number loses its decimal.
    for (auto c : { BarsCase { 2.5, "2.5 bars" }, BarsCase { 1.004, "1 bar" }, BarsCase { 1.0, "1 bar" },
                    BarsCase { 3.0, "3 bars" }, BarsCase { 0.0, "0 bars" }, BarsCase { 4096.25, "4096.2 bars" } })
        EXPECT_EQ (formatBars (c.bars), c.text) << c.bars;
}

TEST_F (ClipRender, ThreePartsGiveChordMelodicAndRhythmClips)
{
    const auto result = render();

    EXPECT_EQ (ids (result), (std::vector<std::string> { "chord", "melodicA", "rhythm:0", "rhythm:1" }));
    EXPECT_TRUE (result.notes.isEmpty()) << result.notes.joinIntoString ("|");
    // A tempo that is not positive falls back to 120, so the result always has a usable one.
    EXPECT_DOUBLE_EQ (result.bpm, engine.getBpm() > 0 ? engine.getBpm() : 120.0);

    const auto* chord = clip (result, "chord");
    ASSERT_NE (chord, nullptr);
    EXPECT_EQ (chord->name, "Chord");
    EXPECT_EQ (chord->channel, 3);
    EXPECT_EQ (chord->stepCount, 4);
    // Four chord steps with three notes each, root position triads on C, F, G and C.
    EXPECT_EQ (notesOf (chord), (std::vector<int> { 60, 64, 67, 65, 69, 72, 67, 71, 74, 60, 64, 67 }));

    const auto* melodic = clip (result, "melodicA");
    ASSERT_NE (melodic, nullptr);
    EXPECT_EQ (melodic->name, "Melodic") << "one device with notes";
    EXPECT_EQ (melodic->channel, 1);
    EXPECT_EQ (melodic->stepCount, 16);
    EXPECT_FALSE (melodic->notes.empty());

    const auto* kick = clip (result, "rhythm:0");
    ASSERT_NE (kick, nullptr);
    EXPECT_EQ (kick->channel, 10);
    EXPECT_EQ (kick->name, engine.getVoiceDisplayName (0));
    ASSERT_EQ (kick->notes.size(), 4u);

    for (size_t i = 0; i < 4; ++i)
    {
        // The hits are on steps 0, 4, 8 and 12; at a quarter beat per step that is one on each
        // beat.
        EXPECT_DOUBLE_EQ (kick->notes[i].startBeat, (double) i);
        EXPECT_DOUBLE_EQ (kick->notes[i].lengthBeats, 0.125) << "half a step";
    }
}

TEST_F (ClipRender, MutedPartsSaySoInOrder)
{
    for (auto* id : { "MELODIC:MUTE", "RHYTHM:MUTE", "CHORD:MUTE" })
        setParameter (id, 1.0f);

    const auto result = render();
    EXPECT_TRUE (result.clips.empty());
    // A muted part leaves a message instead of a clip, so an empty result still explains itself.
    EXPECT_EQ (lines (result.notes), (std::vector<std::string> { "The melodic sequencer is muted.", "The rhythm sequencer is muted.",
                                                                 "The chord sequencer is muted." }));
}

TEST_F (ClipRender, EmptyPartsSaySoAndTheOthersGoOn)
{
    engine.chordSequencer.stepCount.store (0);

    // These are all the hits the fixture gives voice 0, and the next loop clears those of voice 1.
    for (auto s : { 0, 4, 8, 12 })
        setStepTrig (rhythm, 0, s, false, nullptr);

    for (auto s : { 2, 10 })
        setStepTrig (rhythm, 1, s, false, nullptr);

    // All 16 steps of the line are muted, which silences the notes while the part itself stays
    // unmuted; the message differs for that reason.
    for (int s = 0; s < 16; ++s)
        melodic (s, lineMute, 100);

    const auto result = render();
    EXPECT_TRUE (result.clips.empty());
    EXPECT_EQ (lines (result.notes), (std::vector<std::string> { "The melodic line has no notes.", "No rhythm voice has a hit.",
                                                                 "The chord pattern is empty." }));
}

TEST_F (ClipRender, AFixedLengthGivesEveryClipThoseBars)
{
    // Twelve chord steps do not divide the 32 steps of two bars evenly, so the chord clip has to
    // stop in the middle of a pass.
    engine.chordSequencer.stepCount.store (12);

    for (int s = 4; s < 12; ++s)
        chordStep (s, 2);

    ClipRenderOptions options;
    options.bars = 2;
    const auto result = render (options);

    ASSERT_EQ (result.clips.size(), 4u);

    for (const auto& c : result.clips)
    {
        SCOPED_TRACE (c.id);
        // Two bars of 4/4 are 8 beats, or 32 steps of a quarter beat, for parts whose natural
        // cycles differ.
        EXPECT_DOUBLE_EQ (c.lengthBeats, 8.0);
        EXPECT_EQ (c.stepCount, 32);
    }

    // Cutting a cycle at a length the caller asked for does not count as shortening.
    EXPECT_TRUE (result.shortened.isEmpty());
}

TEST_F (ClipRender, TheStepCapCutsAFixedLengthAndSaysSo)
{
    ClipRenderOptions options;
    // 5000 bars would be 80000 steps, far past the limit of 16384.
    options.bars = 5000;
    options.maxBars = 1;   // the bar cap is for natural lengths only
    const auto result = render (options);

    ASSERT_EQ (ids (result), (std::vector<std::string> { "chord", "melodicA", "rhythm:0", "rhythm:1" }));

    for (const auto& c : result.clips)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (c.stepCount, 16384);
        // 16384 steps of a quarter beat. Had the bar cap of 1 been applied, the clips would have
        // had 16 steps.
        EXPECT_DOUBLE_EQ (c.lengthBeats, 4096.0);
    }

    // The rhythm text is in the plural because that part gives one clip per voice. The lines must
    // stay in the order of the parts.
    EXPECT_EQ (lines (result.notes), (std::vector<std::string> { "Melodic: 5000 bars is past the render cap; the clip is 16384 steps.",
                                                                 "Rhythm: 5000 bars is past the render cap; the clips are 16384 steps.",
                                                                 "Chord: 5000 bars is past the render cap; the clip is 16384 steps." }));
    EXPECT_EQ (lines (result.shortened), (std::vector<std::string> { "Melodic (5000 bars asked)", "Rhythm (5000 bars asked)",
                                                                     "Chord (5000 bars asked)" }));
}

TEST_F (ClipRender, ALineAllOnDeviceBIsOneClipOnChannelB)
{
    for (int s = 0; s < 16; ++s)
        melodic (s, lineDevice, 100);

    ClipRenderOptions options;
    options.includeRhythm = options.includeChord = false;
    const auto result = render (options);

    ASSERT_EQ (ids (result), (std::vector<std::string> { "melodicB" }));
    // With notes on one device only, the name carries no letter, although the id and the channel
    // are those of device B.
    EXPECT_EQ (result.clips[0].name, "Melodic");
    EXPECT_EQ (result.clips[0].channel, 2);

    // Half the steps on each device: two clips, each with its own steps only.
    for (int s = 0; s < 16; s += 2)
        melodic (s, lineDevice, 0);

    const auto split = render (options);
    ASSERT_EQ (ids (split), (std::vector<std::string> { "melodicA", "melodicB" }));
    EXPECT_EQ (split.clips[0].name, "Melodic A");
    EXPECT_EQ (split.clips[1].name, "Melodic B");
    EXPECT_EQ (split.clips[1].channel, 2);
    // The split must neither lose nor double a note, so the two halves add up to the count of the
    // undivided line.
    EXPECT_EQ (split.clips[0].notes.size() + split.clips[1].notes.size(), result.clips[0].notes.size());

    options.combineMelodic = true;
    const auto combined = render (options);
    ASSERT_EQ (ids (combined), (std::vector<std::string> { "melodic" }));
    EXPECT_EQ (combined.clips[0].notes.size(), result.clips[0].notes.size());
    // A combined clip goes out on the channel of device A, even for the steps that play on device
    // B.
    EXPECT_EQ (combined.clips[0].channel, 1);
}

TEST_F (ClipRender, VoiceClipsFollowTheirOwnCyclesAndCombineToTheCommonOne)
{
    // Voice 0's first lane over three pages: 48 steps; voice 1 keeps 16.
    bind (engine.rhythmSequencer.voices[0].lanes[0].settings[0], 3);
    ClipRenderOptions options;
    options.includeMelodic = options.includeChord = false;

    const auto apart = render (options);
    ASSERT_EQ (ids (apart), (std::vector<std::string> { "rhythm:0", "rhythm:1" }));
    // Three pages of 16 steps make 48, or 12 beats.
    EXPECT_EQ (apart.clips[0].stepCount, 48);
    EXPECT_DOUBLE_EQ (apart.clips[0].lengthBeats, 12.0);
    EXPECT_EQ (apart.clips[1].stepCount, 16);
    EXPECT_DOUBLE_EQ (apart.clips[1].lengthBeats, 4.0);

    options.combineRhythm = true;
    const auto combined = render (options);
    ASSERT_EQ (ids (combined), (std::vector<std::string> { "rhythm" }));
    // The common cycle of 48 and 16 steps is 48, so the combined clip holds voice 1 three times.
    EXPECT_EQ (combined.clips[0].stepCount, 48);
    EXPECT_EQ (combined.clips[0].name, "Rhythm");
    EXPECT_EQ (combined.clips[0].channel, 10);
    // Voice 0 has four hits in 16 steps and voice 1 has two: 3 * 4 + 3 * 2 = 18.
    EXPECT_EQ (combined.clips[0].notes.size(), 48u / 16u * 4u + 48u / 16u * 2u);

    // The display order puts voice 1 first.
    setVoiceOrder (rhythm, 0, 1, nullptr);
    // The two voices swap places, so both positions have to be set.
    setVoiceOrder (rhythm, 1, 0, nullptr);
    // Only separate clips show the order, as a combined clip has a single id.
    options.combineRhythm = false;
    EXPECT_EQ (ids (render (options)), (std::vector<std::string> { "rhythm:1", "rhythm:0" }));
}

TEST_F (ClipRender, TransposeMovesMelodicAndChordNotesOnly)
{
    const auto plain = render();
    ClipRenderOptions up;
    up.transpose = 12;
    const auto raised = render (up);

    ASSERT_EQ (ids (plain), ids (raised));

    for (const auto* id : { "chord", "melodicA" })
    {
        SCOPED_TRACE (id);
        auto expected = notesOf (clip (plain, id));

        for (auto& n : expected)
            n += 12;

        EXPECT_EQ (notesOf (clip (raised, id)), expected);
    }

    // On a drum channel the note number picks the sound, so transposing it would change the
    // instrument and not the pitch.
    for (const auto* id : { "rhythm:0", "rhythm:1" })
        EXPECT_EQ (notesOf (clip (plain, id)), notesOf (clip (raised, id))) << id;

    // A transpose that takes the highest melodic note past 127 drops that note alone.
    const auto melodic = notesOf (clip (plain, "melodicA"));
    const auto highest = *std::max_element (melodic.begin(), melodic.end());
    ClipRenderOptions over;
    // This puts the highest note exactly on 128, the first number that is not a MIDI note, while
    // any lower note lands on 127 at most.
    over.transpose = 128 - highest;
    std::vector<int> expected;

    // Leaving out every occurrence of the highest note keeps the expected list right even if the
    // line plays it more than once.
    for (auto n : melodic)
        if (n != highest)
            expected.push_back (n + over.transpose);

    EXPECT_EQ (notesOf (clip (renderClipsNow (engine, over), "melodicA")), expected);
}

TEST_F (ClipRender, AFirstStepHitPulledEarlyStartsBeforeTheClip)
{
    setStepMicro (rhythm, 0, 0, -96, nullptr);   // a quarter step early
    ClipRenderOptions options;
    options.includeMelodic = options.includeChord = false;
    const auto result = render (options);

    const auto* kick = clip (result, "rhythm:0");
    ASSERT_NE (kick, nullptr);
    ASSERT_FALSE (kick->notes.empty());
    // A quarter of a step of 0.25 beats is 0.0625. The negative start is kept; it is neither
    // clamped to 0 nor moved to the end of the clip.
    EXPECT_DOUBLE_EQ (kick->notes[0].startBeat, -0.0625);
    // The next hit, on step 4, keeps its place, so the shift belongs to one step only.
    EXPECT_DOUBLE_EQ (kick->notes[1].startBeat, 1.0);
}

TEST_F (ClipRender, AutomationFollowsItsPartFromAFreshStart)
{
    // Voice 3 hits on its first step; a lane on its clock holds 10 % for two steps, then 60 %.
    setStepTrig (rhythm, 3, 0, true, nullptr);
    setStepTrig (rhythm, 16, 0, true, nullptr);
    // Both voices get channel 0, which is no channel of their own; the events checked below come
    // out on 10.
    setVoiceChannel (rhythm, 3, 0, nullptr);
    setVoiceChannel (rhythm, 16, 0, nullptr);
    // The third argument picks the clock: 16 plus the voice number for a voice, so 19 is voice 3.
    // The second is the controller number.
    automationLane (0, 20, 16 + 3, { 10, 10, 60 });
    // Clock 32 is the chord's. Counting on from 16, voice 16 would also land on 32, and this lane
    // must not end up in its clip.
    automationLane (1, 21, 32, { 30 });

    const auto result = render();
    const auto* voice3 = clip (result, "rhythm:3");
    const auto* voice16 = clip (result, "rhythm:16");
    const auto* chord = clip (result, "chord");
    ASSERT_NE (voice3, nullptr);
    ASSERT_NE (voice16, nullptr);
    ASSERT_NE (chord, nullptr);

    // The lane's four steps repeat: a value goes out where it changes, never where it stays.
    std::vector<double> beats;

    for (const auto& c : voice3->controllers)
    {
        beats.push_back (c.beat);
        EXPECT_EQ (c.number, 20);
        EXPECT_EQ (c.channel, 10);
    }

    // The low value goes out at the start of every fourth beat and the high one half a beat later,
    // after two steps. The second 10 sends nothing.
    EXPECT_EQ (beats, (std::vector<double> { 0.0, 0.5, 4.0, 4.5, 8.0, 8.5, 12.0, 12.5 }));
    ASSERT_FALSE (voice3->controllers.empty());
    // Only the order is compared, 10 % before 60 %, so the test does not depend on how percentages
    // are scaled.
    EXPECT_LT (voice3->controllers[0].value, voice3->controllers[1].value);

    // A lane that stays at one value sends it once, at the start, so the clip sets the controller
    // without relying on what played before.
    ASSERT_EQ (chord->controllers.size(), 1u);
    EXPECT_EQ (chord->controllers[0].number, 21);
    EXPECT_DOUBLE_EQ (chord->controllers[0].beat, 0.0);

    // Voice 16 has a hit and therefore a clip, but the chord's lane stays out of it.
    EXPECT_TRUE (voice16->controllers.empty()) << "voice 16's clock would be the chord's";

    // Parts without a lane on their clock get no controllers from the others.
    for (const auto* id : { "rhythm:0", "rhythm:1", "melodicA" })
        EXPECT_TRUE (clip (result, id)->controllers.empty()) << id;
}

TEST_F (ClipRender, NaturalLengthsOverTheBarCapAreShortened)
{
    ClipRenderOptions options;
    // Zero switches the bar limit off, so only the limit of 8 steps works here.
    options.maxBars = 0;
    options.maxSteps = 8;
    auto result = render (options);

    // The text names the natural length of the part, not the length it was cut to: 16 steps are
    // one bar.
    EXPECT_EQ (lines (result.shortened), (std::vector<std::string> { "Melodic (1 bar)", "Rhythm (1 bar)" }))
        << "a 4-step chord fits";

    // The melodic part is cut in whole passes, so it goes past the limit of 8 rather than ending
    // inside its 16 steps, while a rhythm clip stops at 8. Both are still reported as shortened.
    EXPECT_EQ (clip (result, "melodicA")->stepCount, 16) << "at least one whole pass";
    EXPECT_EQ (clip (result, "rhythm:0")->stepCount, 8);
    EXPECT_EQ (clip (result, "chord")->stepCount, 4);
}
