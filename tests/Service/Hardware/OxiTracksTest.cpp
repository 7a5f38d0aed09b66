/*
 * Pins how rendered melodic lines and rhythm voices become track patterns with whole-number
 * lengths, clamped values and a single condition per step. Helpers build the rendered input with
 * 24 ticks to a step, and the conversions turn it into mono patterns, one track per MIDI channel
 * for a spread line. A step with both a chance and a condition cannot keep both, so the chance is
 * rolled during the conversion from a seed; the tests repeat that roll with the same hash. The
 * last test runs against the engine fixture, because line conditions and the seed come from the
 * engine.
 */
#include "Engine/Playback/MelodicLineRender.h"
#include "Service/Hardware/OxiTracks.h"
#include "Support/ClipRenderFixture.h"

#include <gtest/gtest.h>

namespace
{
    namespace hw = Service::Hardware;

    struct LineNote { int channel, note; double on, off; };

    // Makes a line with velocity 90 throughout and all lanes off; a test then switches on the few
    // flags it needs.
    RenderedMelodicLine lineOf (std::initializer_list<LineNote> notes, int steps = 16)
    {
        RenderedMelodicLine line;

        for (const auto& n : notes)
        {
            line.events.addEvent (juce::MidiMessage::noteOn (n.channel, n.note, (juce::uint8) 90).withTimeStamp (n.on));

            // An off time at or before the on time means a note without a note-off, as in the row
            // { 1, 65, 120, 0 }.
            if (n.off > n.on)
                line.events.addEvent (juce::MidiMessage::noteOff (n.channel, n.note).withTimeStamp (n.off));
        }

        line.events.updateMatchedPairs();
        line.lineB.assign ((size_t) steps, false);
        line.tie.assign ((size_t) steps, false);
        line.ratchet.assign ((size_t) steps, false);
        line.accent.assign ((size_t) steps, false);
        line.patternSteps = steps;
        line.totalSteps = steps;
        return line;
    }

    // Lists the indices of the set steps, so one comparison shows both missing and surplus steps.
    std::vector<int> setSteps (const hw::OxiMonoPattern& pattern)
    {
        std::vector<int> steps;

        for (size_t s = 0; s < pattern.steps.size(); ++s)
            if (pattern.steps[s].set)
                steps.push_back ((int) s);

        return steps;
    }

    // Each step sounds at half length, 12 of 24 ticks, with an empty condition; tests overwrite
    // single entries.
    hw::RenderedVoice voiceOf (int number, int steps)
    {
        hw::RenderedVoice v;
        v.voice = number;
        v.note = 36;
        v.gates.assign ((size_t) steps, true);
        v.notes.assign ((size_t) steps, 36);
        v.velocities.assign ((size_t) steps, 100);
        v.lengths.assign ((size_t) steps, 12.0);
        v.ratchets.assign ((size_t) steps, false);
        v.conditions.assign ((size_t) steps, {});
        return v;
    }
}

TEST (OxiTracks, MelodicLengthsAreStepPercentsAndTheFirstNoteOfAStepWins)
{
    // Note 67 starts at 146, still in step 6 (144 to 167), and loses to note 66. Tick 168 is step
    // 7 but on channel 2, and 400 / 24 is step 16, one past the last.
    auto line = lineOf ({ { 1, 60, 0, 12 }, { 1, 61, 24, 24.12 }, { 1, 62, 48, 72 }, { 1, 63, 72, 120 },
                          { 1, 64, 96, 100 }, { 1, 65, 120, 0 }, { 1, 66, 144, 150 }, { 1, 67, 146, 160 },
                          { 2, 68, 168, 180 }, { 1, 69, 400, 410 } });
    // The tie has to override the played length: this note lasts 4 ticks, about 17 percent, and
    // must still come out as 101.
    line.tie[4] = true;
    line.ratchet[2] = true;

    const auto pattern = hw::oxiPatternFromLine (line, 16, 5, 1, nullptr, nullptr);
    EXPECT_EQ (pattern.stepCount, 16);
    ASSERT_EQ (pattern.steps.size(), 16u);
    EXPECT_EQ (setSteps (pattern), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6 }))
        << "channel 2 and a note past the steps are left out";

    struct Case { int step, note, length, ratchet; };

    // The notes are five higher because of the transpose. Lengths are held between 2 and 100: 0.12
    // ticks is half a percent and a missing note-off gives nothing, so both become 2, while the 48
    // ticks of step 3 would be 200 and become 100. Only a tie gives 101.
    for (auto c : { Case { 0, 65, 50, 1 }, Case { 1, 66, 2, 1 }, Case { 2, 67, 100, 2 }, Case { 3, 68, 100, 1 },
                    Case { 4, 69, 101, 1 }, Case { 5, 70, 2, 1 }, Case { 6, 71, 25, 1 } })
    {
        SCOPED_TRACE (c.step);
        const auto& step = pattern.steps[(size_t) c.step];
        EXPECT_EQ (step.note, c.note);
        EXPECT_EQ (step.length, c.length);
        EXPECT_EQ (step.ratchet, c.ratchet);
        EXPECT_EQ (step.velocity, 90);
        EXPECT_EQ (step.condition, 0);
    }

    // 125 + 12 would be 137, so the transposed note is held at 127.
    EXPECT_EQ (hw::oxiPatternFromLine (lineOf ({ { 1, 125, 0, 24 } }), 4, 12, 1, nullptr, nullptr).steps[0].note, 127);
}

TEST (OxiTracks, ASpreadLineBuildsOneNamedTrackPerChannelThatPlays)
{
    const auto line = lineOf ({ { 15, 60, 0, 12 }, { 16, 61, 24, 36 }, { 1, 62, 48, 60 } });

    struct Case { int first, width, base; std::vector<std::pair<int, std::string>> tracks; };

    // Channels count up from the base and wrap after 16, so base 15 covers 15, 16 and 1. Width 4
    // adds channel 2, which plays nothing and gets no track. Starting at track 6, the third
    // channel would land on track 8 and is left out. A width of 1 leaves the channel out of the
    // name, and a first track of -1 builds nothing.
    for (const auto& c : {
             Case { 4, 3, 15, { { 4, "Melodic A ch15" }, { 5, "Melodic A ch16" }, { 6, "Melodic A ch1" } } },
             Case { 4, 4, 15, { { 4, "Melodic A ch15" }, { 5, "Melodic A ch16" }, { 6, "Melodic A ch1" } } },
             Case { 6, 3, 15, { { 6, "Melodic A ch15" }, { 7, "Melodic A ch16" } } },
             Case { 2, 1, 16, { { 2, "Melodic A" } } },
             Case { -1, 3, 15, {} } })
    {
        SCOPED_TRACE (std::to_string (c.first) + " x " + std::to_string (c.width));
        std::vector<hw::OxiTrack> tracks;
        // The context refers to this vector rather than copying it, which is why the new tracks
        // can be read from it after the call.
        const hw::OxiLineContext context { 8, line, 16, 0, nullptr, tracks };
        hw::addLineTracks (context, "Melodic A", c.first, c.width, c.base);

        std::vector<std::pair<int, std::string>> built;

        for (const auto& t : tracks)
        {
            built.emplace_back (t.track, t.name.toStdString());
            EXPECT_FALSE (t.poly.has_value());
            EXPECT_EQ (setSteps (t.mono).size(), 1u);
        }

        EXPECT_EQ (built, c.tracks);
    }
}

TEST (OxiTracks, RhythmStepsTakeTheirLengthsAndDropTheSameStepsForASeed)
{
    auto v = voiceOf (5, 8);
    // Rhythm lengths are held between 1 and 100, a lower floor than the 2 of melodic lines. 11.99
    // ticks is 49.96 percent and rounds to 50; 0.1 ticks, 0 and -4 all end at 1.
    v.lengths = { 12.0, 0.0, 30.0, 0.1, 24.0, 11.99, -4.0, 12.0 };
    v.ratchets[3] = true;
    v.velocities[2] = 200;
    v.notes[1] = -5;

    // Ten steps are asked for but the voice has eight, so the last two must stay unset instead of
    // reading past its vectors.
    const auto pattern = hw::oxiPatternFromVoice (v, 10, 1, nullptr);
    EXPECT_EQ (pattern.steps.size(), 10u);
    EXPECT_EQ (setSteps (pattern), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7 })) << "no gates past the voice's";

    struct Case { int step, length; };

    for (auto c : { Case { 0, 50 }, Case { 1, 1 }, Case { 2, 100 }, Case { 3, 1 }, Case { 4, 100 }, Case { 5, 50 },
                    Case { 6, 1 } })
    {
        SCOPED_TRACE (c.step);
        EXPECT_EQ (pattern.steps[(size_t) c.step].length, c.length);
    }

    EXPECT_EQ (pattern.steps[3].ratchet, 2);
    EXPECT_EQ (pattern.steps[0].ratchet, 1);
    EXPECT_EQ (pattern.steps[2].velocity, 127);
    EXPECT_EQ (pattern.steps[1].note, 0);

    // FILL at 50 %: the slot keeps the condition and the chance is rolled from the seed.
    auto chancy = voiceOf (69, 64);
    // The ratio 1:1 without negation adds no condition of its own, so only the 50 percent and the
    // FILL compete for the slot.
    chancy.conditions.assign (64, { 50, 1, 1, 1, false });
    const auto first = hw::oxiPatternFromVoice (chancy, 64, 99, nullptr);
    const auto again = hw::oxiPatternFromVoice (chancy, 64, 99, nullptr);
    EXPECT_EQ (setSteps (first), setSteps (again));

    auto kept = 0;

    for (int i = 0; i < 64; ++i)
    {
        // The roll has to use the same key as the conversion: the step times 64 plus the voice,
        // where voice 69 enters as 69 - 64 = 5. A change to this key changes which notes drop out
        // for a given seed.
        const auto keeps = Utility::Trig::hashStepIndex (99, i * 64 + 5, 1, 100) < 50;
        kept += keeps ? 1 : 0;
        EXPECT_EQ (first.steps[(size_t) i].set, keeps) << i;

        if (keeps)
        {
            EXPECT_EQ (first.steps[(size_t) i].condition, 76);
        }
    }

    // Guards the loop above against passing trivially: the seed must both keep and drop some
    // steps.
    EXPECT_GT (kept, 0);
    EXPECT_LT (kept, 64);
}

namespace
{
    using OxiTracksEngine = selkor::test::ClipRenderFixture;
}

TEST_F (OxiTracksEngine, MelodicStepsFoldTheLineConditionsAndPreRollTheirChances)
{
    using R = MelodicStepRecord;

    // All 32 steps get a 50 percent chance and a condition, so each one has two claims on the
    // single slot.
    for (int s = 0; s < 32; ++s)
    {
        bind (engine.melodicSequencer.patternSteps[(size_t) s].values[(size_t) R::probability], 50);
        bind (engine.melodicSequencer.patternSteps[(size_t) s].values[(size_t) R::condition], s == 0 ? 5 : 7);   // NEI, 1ST
        bind (engine.melodicSequencer.patternSteps[(size_t) s].values[(size_t) R::ratioA], 1);
        bind (engine.melodicSequencer.patternSteps[(size_t) s].values[(size_t) R::ratioB], 1);
        bind (engine.melodicSequencer.patternSteps[(size_t) s].values[(size_t) R::ratioNegated], 0);
    }

    std::vector<LineNote> notes;

    for (int s = 0; s < 32; ++s)
        notes.push_back ({ 1, 60, s * 24.0, s * 24.0 + 12.0 });

    RenderedMelodicLine line;

    for (const auto& n : notes)
    {
        line.events.addEvent (juce::MidiMessage::noteOn (1, n.note, (juce::uint8) 90).withTimeStamp (n.on));
        line.events.addEvent (juce::MidiMessage::noteOff (1, n.note).withTimeStamp (n.off));
    }

    line.events.updateMatchedPairs();
    line.patternSteps = 32;
    // Pattern step h takes its condition from line step h + 3, so NEI on line step 0 shows up at h
    // = 29, where 32 % 32 is 0.
    line.stepOffset = 3;

    juce::StringArray warnings;
    const auto pattern = hw::oxiPatternFromLine (line, 32, 0, 1, &engine, &warnings);
    const auto seed = engine.getTrigConditionSeed();
    auto kept = 0;

    for (int h = 0; h < 32; ++h)
    {
        SCOPED_TRACE (h);
        const auto index = h + 3;
        const auto& step = pattern.steps[(size_t) h];

        if (index % 32 == 0)
        {
            // NEI flattens to a plain chance, which the slot holds.
            EXPECT_TRUE (step.set);
            // A negative condition holds a chance, here 50 percent. Nothing is rolled, so the step
            // stays set.
            EXPECT_EQ (step.condition, -50);
            continue;
        }

        // The hash takes the index before it wraps: h = 30 rolls with 33, although its condition
        // comes from line step 1. The melodic line uses 32 where a rhythm voice uses its number.
        const auto keeps = Utility::Trig::hashStepIndex (seed, index * 64 + 32, 1, 100) < 50;
        kept += keeps ? 1 : 0;
        EXPECT_EQ (step.set, keeps);
        // A dropped step is cleared as well, so its condition is 0 and not the 73 that stands for
        // 1ST.
        EXPECT_EQ (step.condition, keeps ? 73 : 0);
    }

    EXPECT_GT (kept, 0);
    // One of the 32 steps is the NEI step, which is never rolled, so 31 would mean that nothing
    // was dropped.
    EXPECT_LT (kept, 31);
    // The chance was rolled on 31 steps, yet each message is listed once.
    EXPECT_EQ (warnings.size(), 2) << warnings.joinIntoString ("; ");
    EXPECT_TRUE (warnings.contains ("Some steps had both a probability and a condition; OXI's single slot "
                                    "pre-rolled the probability (a few notes dropped)."));
    EXPECT_TRUE (warnings.contains ("OXI ONE mk2 has no NEI/LST condition: flattened to none on this step"));
}
