/*
 * Checks how a rhythm voice turns a step number into note events, and how many passes of the
 * pattern go by before its lanes repeat. The fixture builds a rhythm, binds the lane settings to
 * known values and publishes; a test then edits the step tree, publishes again and reads the
 * events back from the engine. Lane settings changed through bind are read without a new publish,
 * while step edits in the tree are published first. The humanize tests compare against numbers
 * computed outside the engine, so they hold for one fixed seed.
 */
#include "SelkorEngine.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"
#include "Support/RhythmVoiceFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
    namespace ids = selkor::ids;
    // The values are indexes into a lane's settings array, and the constructor loops from
    // iterations to rotation, so the order and the two ends matter.
    enum Family { iterations = 0, repeats, impact, threshold, pulses, rotation };

    // The expected velocities and offsets of the humanize tests were computed for this seed;
    // another seed needs new numbers.
    constexpr juce::int64 voiceSeed = 123456789;

    /** A 16-step rhythm in the tree, its voice 0 lanes bound to test settings (all single pages,
        so every lane plays its own steps), published to the live tables. */
    struct SelkorEngineVoiceCycles : selkor::test::RhythmVoiceFixture
    {
        SelkorEngineVoiceCycles()
        {
            // Voices 0 and 1 are bound and the other voices are not, so a test that changes lane
            // settings has to stay on these two.
            for (int voice = 0; voice < 2; ++voice)
                for (int lane = 0; lane < 4; ++lane)
                    for (int family = iterations; family <= rotation; ++family)
                        bind (setting (voice, lane, family), family == iterations || family == repeats ? 1
                                                             : family == impact ? 15 : 0);

            rhythm = makeRhythm (16);
            setVoiceGenSeed (rhythm, 0, voiceSeed, nullptr);
            // Channel 0 leaves the voice without a channel of its own, which the rhythm channel
            // case in StepValuesShapeTheEvents depends on.
            setVoiceChannel (rhythm, 0, 0, nullptr);
            // With the amount at 100 a step humanize of 50 scales the random values by exactly 1,
            // so the expected numbers need no further factor.
            engine.parameterNode ("RHYTHM:HUMANIZEAMOUNT").setProperty (ids::value, 100, nullptr);
            engine.publishRhythmPattern (-1);
        }

        CachedInt& setting (int voice, int lane, int family)
        {
            return engine.rhythmSequencer.voices[(size_t) voice].lanes[(size_t) lane].settings[(size_t) family];
        }

        // Changes the page counts of one lane and leaves its impact, threshold, pulses and
        // rotation as the constructor bound them. The new counts apply at once, without
        // publishSteps.
        void pages (int voice, int lane, int laneIterations, int laneRepeats)
        {
            bind (setting (voice, lane, iterations), laneIterations);
            bind (setting (voice, lane, repeats), laneRepeats);
        }

        // Asks for one step number that keeps counting over the passes, so 16 is the first step of
        // the second pass. The events of all voices come back in one list.
        std::vector<SelkorEngine::RhythmStepEvent> eventsAt (std::int64_t step)
        {
            std::vector<SelkorEngine::RhythmStepEvent> events;
            events.reserve (SelkorEngine::maxRhythmStepEvents);
            engine.rhythmEventsAtStep (step, events);
            return events;
        }

        // Keeps the engine's order, so in a result with a second hit index 0 is the main hit and
        // index 1 the one after it.
        std::vector<SelkorEngine::RhythmStepEvent> voiceEvents (std::int64_t step, int voice)
        {
            std::vector<SelkorEngine::RhythmStepEvent> events;

            for (const auto& e : eventsAt (step))
                if (e.voice == voice)
                    events.push_back (e);

            return events;
        }

        void publishSteps() { engine.publishRhythmPattern (-1); }

        juce::ValueTree rhythm;
    };

    // Compares position by position and the fractions with plain inequality: a repeated step must
    // give identical values, not merely close ones.
    bool sameEvents (const std::vector<SelkorEngine::RhythmStepEvent>& a, const std::vector<SelkorEngine::RhythmStepEvent>& b)
    {
        if (a.size() != b.size())
            return false;

        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].voice != b[i].voice || a[i].note != b[i].note || a[i].velocity != b[i].velocity
                || a[i].offset != b[i].offset || a[i].length != b[i].length || a[i].channel != b[i].channel
                || a[i].secondHit != b[i].secondHit)
                return false;

        return true;
    }
}

//==============================================================================
TEST_F (SelkorEngineVoiceCycles, TheCycleIsTheLeastCommonMultipleOfTheLanesPasses)
{
    EXPECT_EQ (engine.rhythmVoiceCycleLength (0), 1) << "all lanes at iterations 1";

    // 4 iterations held for 3 repeats each take 4 x 3 = 12 passes.
    pages (0, 1, 4, 3);
    EXPECT_EQ (engine.rhythmVoiceCycleLength (0), 12);

    // Lane 1 now takes 4 passes and lane 2 takes 3, so they line up again after 12.
    pages (0, 1, 4, 1);
    pages (0, 2, 3, 1);
    EXPECT_EQ (engine.rhythmVoiceCycleLength (0), 12);

    // Lane 0 has a single page, so its 16 repeats add nothing and it counts as 1 pass instead of
    // 16.
    pages (0, 0, 1, 16);
    EXPECT_EQ (engine.rhythmVoiceCycleLength (0), 12) << "one page repeats every pass";

    // Lane 0 alone takes 16 x 16 = 256 passes. Lanes 1 to 3 add 4, 3 and 15, which would make the
    // common multiple 3840 without the limit.
    pages (0, 0, 16, 16);
    pages (0, 3, 15, 1);
    EXPECT_EQ (engine.rhythmVoiceCycleLength (0), 256) << "held at 256";

    EXPECT_EQ (engine.rhythmVoiceCycleLength (1), 1) << "another voice's lanes do not count";
    // Voices run from 0 to 20; a number outside that gives the neutral cycle 1.
    EXPECT_EQ (engine.rhythmVoiceCycleLength (21), 1);
    EXPECT_EQ (engine.rhythmVoiceCycleLength (-1), 1);
}

TEST_F (SelkorEngineVoiceCycles, AnAutomationLaneOnAVoicesClockFoldsIntoItsCycle)
{
    constexpr int lane = 13;   // "automat3"
    // The getter hands out a const record, so the cast is needed to bind test values into it.
    auto* record = const_cast<LaneSettingsRecord*> (engine.getLaneSettings (lane));
    ASSERT_NE (record, nullptr);
    bind (record->values[LaneSettingsRecord::iterationsSetting], 5);
    bind (record->values[LaneSettingsRecord::repeatsSetting], 1);
    pages (1, 0, 4, 1);

    // Automation lanes start at lane number 11, so lane 13 is entry 2 of the array.
    auto& clock = engine.automationLanes.lanes[(size_t) (lane - 11)].numbers[AutomationLaneRecord::sequencerNumber];
    // The clock code of a rhythm voice is rhythmCode plus the voice number, here voice 1. The
    // lane's 5 passes and the voice's 4 then give 20.
    bind (clock, Sequencer::rhythmCode + 1);
    EXPECT_EQ (engine.rhythmVoiceCycleLength (1), 20);
    EXPECT_EQ (engine.rhythmVoiceCycleLength (0), 1) << "not on voice 0's clock";

    // On the chord clock the automation lane no longer counts for voice 1, and its own 4 passes
    // are left.
    bind (clock, Sequencer::chordCode);
    EXPECT_EQ (engine.rhythmVoiceCycleLength (1), 4);
}

TEST_F (SelkorEngineVoiceCycles, RenderStepsReachTheWholeCycleOfVoiceAndPattern)
{
    // Voice 0 loops after 8 steps inside the 16-step pattern, so the render length has to fit both
    // lengths.
    setVoiceSteps (rhythm, 0, 8, nullptr);
    publishSteps();
    pages (0, 0, 3, 1);   // cycle 3

    EXPECT_EQ (engine.rhythmRenderSteps (0, 1000), 48) << "lcm (8, 16 x 3)";
    // The second argument is an upper limit: 48 is cut to 20, and a limit of 0 still gives 1 step.
    // Voice 21 does not exist and gives 0.
    EXPECT_EQ (engine.rhythmRenderSteps (0, 20), 20);
    EXPECT_EQ (engine.rhythmRenderSteps (0, 0), 1);
    EXPECT_EQ (engine.rhythmRenderSteps (1, 1000), 16);
    EXPECT_EQ (engine.rhythmRenderSteps (21, 1000), 0);
}

//==============================================================================
TEST_F (SelkorEngineVoiceCycles, AStepGivesTheSameEventsEveryTimeHumanizeIncluded)
{
    setStepTrig (rhythm, 0, 3, true, nullptr);
    setStepHumanize (rhythm, 0, 3, 50, nullptr);   // amount 100 % x 50 / 100 x 2 = 1
    publishSteps();

    const auto values = engine.rhythmVoiceValues (0);
    // The numbers below mean nothing with another seed, so the test stops here if the published
    // seed differs.
    ASSERT_EQ (values.seed, voiceSeed);
    // Step 16 x 5 + 3 = 83 is step 3 of the sixth pass. The cycle is one pass long, so the
    // expected values are computed from 3 and not from 83.
    const auto first = voiceEvents (16 * 5 + 3, 0);
    ASSERT_EQ (first.size(), 1u);
    EXPECT_TRUE (sameEvents (first, voiceEvents (16 * 5 + 3, 0)));

    // Python: r = 2 x top53 (splitmix64 (seed + x x 0x9e3779b97f4a7c15)) - 1 for
    // x1 = 3 - 2012815036 and x2 = 3 - 697391125 (mod 2^32), seed 123456789.
    const auto& e = first[0];
    // -0.5258 x 28 is -14.72, rounded to -15, so a low velocity of 80 becomes the 65 checked next.
    EXPECT_EQ (e.velocity, values.velocityLow + juce::roundToInt (-0.5258380363059676 * 28.0));
    EXPECT_EQ (e.velocity, 65);
    EXPECT_NEAR (e.offset, 0.04912065946608957, 1e-12);
    EXPECT_EQ (e.note, values.note);
    EXPECT_FALSE (e.secondHit);
}

TEST_F (SelkorEngineVoiceCycles, ASecondHitFollowsAnEighthOfAStepLaterWithoutHumanize)
{
    setStepTrig (rhythm, 0, 5, true, nullptr);
    setStepRatchet (rhythm, 0, 5, true, nullptr);
    setStepHumanize (rhythm, 0, 5, 50, nullptr);
    publishSteps();

    const auto values = engine.rhythmVoiceValues (0);
    const auto events = voiceEvents (5, 0);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_FALSE (events[0].secondHit);
    EXPECT_TRUE (events[1].secondHit);
    EXPECT_EQ (events[0].velocity, 99) << "python oracle for step 5";
    EXPECT_NEAR (events[0].offset, -0.05959803312327668, 1e-12);
    EXPECT_EQ (events[1].velocity, values.velocityHigh) << "never humanized";
    // The eighth is counted from the step itself and not from the first hit, which humanize moved
    // to -0.0596.
    EXPECT_DOUBLE_EQ (events[1].offset, 0.125);
}

TEST_F (SelkorEngineVoiceCycles, StepValuesShapeTheEvents)
{
    // write runs after the trig is set and before the steps are published; check then gets the
    // events of that one step.
    struct Case
    {
        const char* name;
        int step;
        std::function<void()> write;
        std::function<void (const std::vector<SelkorEngine::RhythmStepEvent>&)> check;
    };

    const auto values = [this] { return engine.rhythmVoiceValues (0); };
    // The cases share one rhythm and their edits add up, so each uses its own step from 7 to 12.
    const Case cases[] {
        { "micro 191 shifts by 191/384", 7, [this] { setStepMicro (rhythm, 0, 7, 191, nullptr); },
          [] (const auto& events) { ASSERT_EQ (events.size(), 1u); EXPECT_DOUBLE_EQ (events[0].offset, 191.0 / 384.0); } },
        { "a step length 0 lasts half a step", 8, [] {},
          [] (const auto& events) { ASSERT_EQ (events.size(), 1u); EXPECT_DOUBLE_EQ (events[0].length, 0.5); } },
        { "a step length 250 lasts 2.5 steps", 9, [this] { setStepLength (rhythm, 0, 9, 250, nullptr); },
          [] (const auto& events) { ASSERT_EQ (events.size(), 1u); EXPECT_DOUBLE_EQ (events[0].length, 2.5); } },
        { "channel 0 plays on the rhythm channel", 10, [] {},
          [this] (const auto& events)
          {
              // An ASSERT in a check returns from that lambda alone, so the loop goes on with the
              // next case.
              ASSERT_EQ (events.size(), 1u);
              EXPECT_EQ (events[0].channel, engine.rhythmSequencer.rhythmChannel.load());
          } },
        { "a step velocity replaces the voice's", 11, [this] { setStepVelocity (rhythm, 0, 11, 33, nullptr); },
          [] (const auto& events) { ASSERT_EQ (events.size(), 1u); EXPECT_EQ (events[0].velocity, 33); } },
        { "intervals stack and one past 127 is dropped", 12,
          [this]
          {
              // From root 118 the offsets 4, 9 and 12 give 122, 127 and 130. 130 is above the
              // highest MIDI note and is left out instead of being clamped.
              setStepNote (rhythm, 0, 12, 118, nullptr);
              const int offsets[] { 4, 9, 12 };
              setStepIntervals (rhythm, 0, 12, ChordShape::fromIntervals (offsets, 3), nullptr);
          },
          [] (const auto& events)
          {
              std::vector<int> notes;

              for (const auto& e : events)
                  notes.push_back (e.note);

              EXPECT_EQ (notes, (std::vector<int> { 118, 122, 127 }));

              // The notes of a chord start together, whatever their order in the list.
              for (const auto& e : events)
                  EXPECT_EQ (e.offset, events[0].offset);
          } },
    };

    ASSERT_EQ (values().channel, 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setStepTrig (rhythm, 0, c.step, true, nullptr);
        c.write();
        publishSteps();
        c.check (voiceEvents (c.step, 0));
    }
}

TEST_F (SelkorEngineVoiceCycles, NoRhythmOrANegativeStepGivesNoEvents)
{
    setStepTrig (rhythm, 0, 0, true, nullptr);
    publishSteps();
    // Shows that the pattern does play, so the empty result for step -1 comes from the negative
    // number.
    EXPECT_FALSE (eventsAt (0).empty());
    EXPECT_TRUE (eventsAt (-1).empty());

    // The list starts with three events; without them a call that returned early and left the list
    // alone would pass too.
    std::vector<SelkorEngine::RhythmStepEvent> events (3);
    engine.rhythmEventsAtStep (-5, events);
    EXPECT_TRUE (events.empty()) << "the list is cleared first";
}
