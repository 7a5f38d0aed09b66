/*
 * Checks that three ways of working out what a chord step plays agree: block processing, the
 * offline render and the editors' query, the last both from live tables and from a pinned
 * snapshot. makeChord writes a case into the state tree, binds the lane settings and publishes it;
 * the readers return sorted notes, and playback is the reference the others are compared with. The
 * last tests call ChordStepEvaluation directly on a hand-built chord to check velocity, block
 * length and extreme step values.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/DeviationLanes.h"
#include "Support/EngineFixture.h"
#include "Support/FakePlayHead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace ids = selkor::ids;

namespace
{
    // These indexes address the lane arrays and deviationIds(), so the order has to match theirs.
    enum Lane { bright = 0, add7, drop5, invert, octave, retrig };
    enum Setting { iterations = 0, repeats, impact, threshold, pulses, rotation };

    // One beat lasts half a second, or 24000 samples, and a sixteenth is a quarter of that. The
    // block size is set to the same number, so a block covers exactly one step.
    constexpr int samplesPerStep = 6000;   // 48 kHz, 120 bpm, sixteenths
    constexpr int passesCompared = 4;

    struct StepSpec
    {
        const char* intervals = "4,7";
        int key = 0, octave = 3, inversion = 0;
        bool hold = false, mute = false, slide = false, accent = false;
        std::vector<int> marks {};   // the lanes this step takes part in
    };

    /** A lane's settings; its table is drawn from seed, or 50 throughout for seed 0. */
    struct LaneSpec
    {
        // The cases fill these by position. Impact is left out, although it sits between repeats
        // and threshold in Setting, because makeChord gives it the same value for the six lanes.
        int lane;
        int iterations = 4, repeats = 1, threshold = 0, pulses = 0, rotation = 0;
        juce::int64 seed = 0;
        bool hidden = false;
    };

    struct Case
    {
        const char* name;
        std::vector<StepSpec> steps;
        std::vector<LaneSpec> lanes {};
        int chordVelocity = 100;
    };

    using Notes = std::vector<int>;

    Notes sorted (const int* notes, int count)
    {
        // A negative count gives an empty list. Sorting makes the comparison about which notes
        // sound, whatever order a reading voices them in.
        Notes result (notes, notes + std::max (0, count));
        std::sort (result.begin(), result.end());
        return result;
    }

    /** One chord part in the state tree, published to the live tables, and the three readings of
        what its steps play: the block processing, the offline render and the editors' query. */
    struct ChordStepAgreement : testing::Test, selkor::test::EngineRig
    {
        ChordStepAgreement()
        {
            // This call only records rate and block size on the processor, so the engine is
            // prepared separately.
            processor->setRateAndBufferSizeDetails (48000.0, samplesPerStep);
            engine.prepareToPlay (48000.0, samplesPerStep);
            processor->setPlayHead (&playHead);
            playHead.play (120.0);

            bind (engine.chordSequencer.channel, 3);
            bind (engine.chordSequencer.speed, 7);   // "1/16": a chord step to every melodic step
            bind (engine.cachedValues().baseAccent, 100);
            // With this transpose, key 9 in octave 3 has its root at 69, so intervals of 3 and 7
            // give 69, 72 and 76.
            bind (engine.melodicSequencer.noteTranspose, 36);
            setParameter ("CHORD:LENGTH", 50.0f);
        }

        // The play head is a member here and is destroyed before the processor in the base, so the
        // processor has to let go of it first.
        ~ChordStepAgreement() override { processor->setPlayHead (nullptr); }

        void setParameter (const char* id, float value)
        {
            engine.parameterNode (id).setProperty (ids::value, value, nullptr);
        }

        void makeChord (const Case& c)
        {
            setParameter ("CHORD:VELOCITY", (float) c.chordVelocity);

            auto state = engine.parameters.state;
            // Steps are appended below, so the previous case's pattern has to go or its steps
            // would stay in front.
            state.removeChild (state.getChildWithName (ids::chord), nullptr);
            auto pattern = getOrCreateChordPattern (state, nullptr);

            for (const auto& s : c.steps)
            {
                juce::ValueTree step (ids::step);
                step.setProperty (ids::intervals, s.intervals, nullptr);
                step.setProperty (ids::key, s.key, nullptr);
                step.setProperty (ids::octave, s.octave, nullptr);
                step.setProperty (ids::inversion, s.inversion, nullptr);
                step.setProperty (ids::hold, s.hold ? 1 : 0, nullptr);
                step.setProperty (ids::mute, s.mute ? 1 : 0, nullptr);
                step.setProperty (ids::slide, s.slide ? 1 : 0, nullptr);
                step.setProperty (ids::accent, s.accent ? 1 : 0, nullptr);

                for (const auto lane : s.marks)
                    step.setProperty (ChordStepRecord::deviationIds()[(size_t) lane], 1, nullptr);

                pattern.appendChild (step, nullptr);
            }

            for (int lane = 0; lane < 6; ++lane)
            {
                // Lanes the case doesn't mention get the default settings, not those left by an
                // earlier case.
                LaneSpec spec { lane };

                for (const auto& given : c.lanes)
                    if (given.lane == lane)
                        spec = given;

                auto& settings = engine.chordSequencer.lanes[(size_t) lane].settings;
                bind (settings[iterations], spec.iterations);
                bind (settings[repeats], spec.repeats);
                bind (settings[impact], 15);
                bind (settings[threshold], spec.threshold);
                bind (settings[pulses], spec.pulses);
                bind (settings[rotation], spec.rotation);
                laneSeeds[(size_t) lane] = spec.seed;
                laneHidden[(size_t) lane] = spec.hidden;
            }

            // The lane nodes are edited only after this call, which is why seeds and hidden flags
            // were set aside in the two arrays.
            engine.publishChordPattern();

            for (int lane = 0; lane < 6; ++lane)
            {
                auto node = getChordDeviationLane (state, selkor::chordDeviationLaneNames[(size_t) lane]);
                // A failed assertion returns from makeChord only; the test that called it carries
                // on.
                ASSERT_TRUE (node.isValid());
                node.setProperty (ids::hidden, laneHidden[(size_t) lane] ? 1 : 0, nullptr);

                // Seed 0 keeps the flat 50s. The table has to be at least as long as the node's
                // list of children, as the loop below indexes it by child.
                std::vector<int> table ((size_t) percentTableSize, 50);

                if (laneSeeds[(size_t) lane] != 0)
                    fillPercentTable (laneSeeds[(size_t) lane], table.data());

                for (int i = 0; i < node.getNumChildren(); ++i)
                    node.getChild (i).setProperty (ids::value, table[(size_t) i], nullptr);
            }
        }

        /** What the offline render reads for absolute chord step step. */
        Notes offlineNotes (int step)
        {
            // chordLanesInUse fills the flags that chordStepOffline takes, so it has to run first.
            // The step counts on over the passes: step 2 of pass 1 in a four-step pattern is 6. A
            // chord that doesn't sound is returned as no notes.
            std::array<bool, 6> lanesInUse {};
            engine.chordLanesInUse (lanesInUse);
            SelkorEngine::ChordStepOffline chord;
            engine.chordStepOffline (step, lanesInUse, chord);
            return chord.sounds ? sorted (chord.notes.data(), chord.noteCount) : Notes {};
        }

        /** What an editor shows for the step on the pass, from the live tables or, with pinned,
            from a snapshot pinned on this thread. */
        Notes editorNotes (int step, int pass, bool pinned)
        {
            auto& cross = SelkorEngineTestAccess::crossThread (engine);
            // The pass is given as the absolute position of its first step: pass 2 of a four-step
            // pattern is 8. The position is in place before the flag is raised.
            cross.chordPinPosition.store ((std::int64_t) pass * engine.chordStepCount());
            cross.chordPinned.store (true);

            if (pinned)
            {
                // The snapshot is built first so that the pin takes the current case and not an
                // older state. The pin is released below as soon as the notes are read.
                engine.buildSnapshot (false);
                engine.pinSnapshot();
            }

            SelkorEngine::ChordNotes notes {};
            const auto count = engine.chordNotesAt (step, &notes, nullptr);

            if (pinned)
                engine.unpinSnapshot();

            cross.chordPinned.store (false);
            return sorted (notes.data(), count);
        }

        /** The chord each block plays, one block a step from the start: the held chord list
            after the block. */
        std::vector<Notes> playedNotes (int steps)
        {
            engine.buildSnapshot (false);
            std::vector<Notes> played;

            for (int b = 0; b < steps; ++b)
            {
                // Positions are in quarter notes, so a sixteenth is 0.25: block 6 starts at 1.5,
                // exactly on step 6.
                playHead.info.setPpqPosition ((double) b * 0.25);
                juce::AudioBuffer<float> audio (2, samplesPerStep);
                juce::MidiBuffer midi;
                engine.processBlock (audio, midi);

                const auto& held = engine.chordPlay().held;
                played.push_back (sorted (held.notes.data(), held.count));
            }

            return played;
        }

        selkor::test::FakePlayHead playHead;
        std::array<juce::int64, 6> laneSeeds {};
        std::array<bool, 6> laneHidden {};
    };

    std::vector<Case> chordCases()
    {
        // Fields are filled by position as intervals, key and octave. The root isn't listed among
        // the intervals: "4,7" is a triad.
        const StepSpec c { "4,7", 0 }, f { "4,7", 5 }, am { "3,7", 9, 2 }, g7 { "4,7,10", 7, 2 };
        // These helpers change a copy, so the base chords stay as they are and the helpers can be
        // nested, as in held (sliding (c)).
        const auto held = [] (StepSpec s) { s.hold = true; return s; };
        const auto muted = [] (StepSpec s) { s.mute = true; return s; };
        const auto sliding = [] (StepSpec s) { s.slide = true; return s; };
        const auto marked = [] (StepSpec s, std::vector<int> lanes) { s.marks = std::move (lanes); return s; };
        const auto inverted = [] (StepSpec s, int inversion) { s.inversion = inversion; return s; };

        std::vector<LaneSpec> everyLaneDrawn, everyLaneAbove;

        for (int lane = 0; lane < 6; ++lane)
        {
            everyLaneDrawn.push_back ({ lane, 4, 1, 50, 0, 0, 101 + lane });
            everyLaneAbove.push_back ({ lane, 2, 2, 60 });   // a table of 50s under 60: fires where unmarked
        }

        // Lane entries read lane, iterations, repeats, threshold, pulses, rotation, seed, hidden,
        // so { bright, 4, 1, 50, 50, 25, 7 } has threshold 50, pulses 50, rotation 25 and a table
        // drawn from seed 7. Inversions of -1 and 9 are there to go past the notes the chord has.
        return {
            { "held steps continue their block", { c, held (c), held (c), f } },
            { "the first step held continues the last", { held (am), c, f, g7 } },
            { "every step held is a rest", { held (c), held (f) } },
            { "slides", { sliding (c), held (sliding (c)), f, sliding (g7) } },
            { "a muted block and the steps it holds", { c, muted (f), held (f), g7 } },
            { "a muted hold in a sounding block", { c, held (muted (c)), f } },
            { "an empty step sounds its root", { c, { "" , 2 }, f } },
            { "a single step", { g7 } },
            { "inversions", { inverted (c, 1), inverted (am, 2), inverted (g7, -1), inverted (f, 9) } },
            { "every lane fires where its step is marked",
              { marked (c, { bright, add7, drop5, invert, octave, retrig }), marked (am, { bright, add7 }),
                marked (g7, { drop5, octave }), marked (f, { invert }) } },
            { "every lane by its drawn table, pass by pass",
              { marked (c, { bright, drop5 }), marked (am, { add7, invert }), marked (g7, { octave, retrig }),
                held (marked (g7, { bright, add7, drop5, invert, octave })), f },
              everyLaneDrawn },
            { "every lane above its table fires where unmarked",
              { marked (c, { bright }), am, g7, marked (f, { octave, invert }) }, everyLaneAbove },
            { "the octave lane voices an octave up",
              { marked (c, { octave }), marked (held (c), { octave }), marked (am, { octave, invert }) } },
            { "a lane's pulses and rotation",
              { marked (c, { bright }), am, g7, f, c, am, g7, f },
              { { bright, 4, 1, 50, 50, 25, 7 }, { add7, 4, 1, 0, 25, -50, 9 } } },
            { "hidden lanes never fire",
              { marked (c, { bright, add7, drop5, invert, octave }), marked (am, { bright }) },
              { { bright, 4, 1, 0, 0, 0, 0, true }, { add7, 4, 1, 0, 0, 0, 0, true }, { drop5, 4, 1, 0, 0, 0, 0, true },
                { invert, 4, 1, 0, 0, 0, 0, true }, { octave, 4, 1, 0, 0, 0, 0, true } } },
            { "a lane without iterations or repeats stays off where its steps are marked",
              { marked (c, { bright, octave }), marked (am, { add7 }) },
              { { bright, 0, 0 }, { add7, 0, 0 }, { octave, 0, 0 } } },
            { "an unaccented block at chord velocity 0 plays nothing",
              { c, [] (StepSpec s) { s.accent = true; return s; } (f), held (f), am }, {}, 0 },
        };
    }
}

//==============================================================================
TEST_F (ChordStepAgreement, PlaybackTheOfflineRenderAndTheEditorsPlayTheSameChordAtEveryStep)
{
    for (const auto& c : chordCases())
    {
        SCOPED_TRACE (c.name);
        makeChord (c);

        const auto n = (int) c.steps.size();
        std::vector<Notes> offline, editor, editorPinned;

        // The offline render takes the running step, the editors a step and a pass: with four
        // steps, 6 is step 2 of pass 1. These readings are gathered before playback, which moves
        // the engine's transport on.
        for (int s = 0; s < n * passesCompared; ++s)
        {
            offline.push_back (offlineNotes (s));
            editor.push_back (editorNotes (s % n, s / n, false));
            editorPinned.push_back (editorNotes (s % n, s / n, true));
        }

        const auto played = playedNotes (n * passesCompared);

        for (int s = 0; s < n * passesCompared; ++s)
        {
            SCOPED_TRACE ("pass " + std::to_string (s / n) + ", step " + std::to_string (s % n));
            EXPECT_EQ (offline[(size_t) s], played[(size_t) s]) << "offline render";
            EXPECT_EQ (editor[(size_t) s], played[(size_t) s]) << "editor, live tables";
            EXPECT_EQ (editorPinned[(size_t) s], played[(size_t) s]) << "editor, pinned snapshot";
        }

        // A fresh engine for the next case: the playback run leaves the transport running.
        processor->setPlayHead (nullptr);
        playHead.info.setIsPlaying (false);
        processor->setPlayHead (&playHead);
        juce::AudioBuffer<float> audio (2, samplesPerStep);
        juce::MidiBuffer midi;
        // A block with the transport stopped lets the engine notice the stop; without it, the next
        // case's first block would count as part of the same run.
        engine.processBlock (audio, midi);
        playHead.play (120.0);
    }
}

TEST_F (ChordStepAgreement, NoStepBeforeTheFirstPlays)
{
    makeChord ({ "two blocks", { { "4,7", 0 }, { "3,7", 9 } } });
    EXPECT_TRUE (offlineNotes (-1).empty());

    engine.buildSnapshot (false);
    engine.pinSnapshot();
    juce::MidiBuffer midi;
    // Called directly, without processBlock around it, so the snapshot is pinned by hand.
    engine.processChordStep (-1, midi, 0, samplesPerStep, false, 0);
    engine.unpinSnapshot();
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (engine.chordPlay().held.count, 0);

    // An editor's step counts within the pattern: the one before the first is the last.
    EXPECT_EQ (editorNotes (-1, 0, false), (Notes { 69, 72, 76 }));
}

//==============================================================================
namespace
{
    /** A chord part of major triads in octave 3, every lane switched off by zero settings. */
    std::unique_ptr<EngineSnapshot::Chord> triads (int steps)
    {
        auto chord = std::make_unique<EngineSnapshot::Chord>();
        *chord = {};
        chord->stepCount = steps;

        for (int i = 0; i < steps; ++i)
        {
            auto& step = chord->steps[(size_t) i];
            step.octave = 3;
            // Offsets above the root, which is added when the chord is voiced; two offsets
            // therefore sound as three notes.
            const int offsets[] = { 4, 7 };
            step.shape = ChordShape::fromIntervals (offsets, 2);
        }

        return chord;
    }
}

TEST (ChordStepEvaluation, TheBlockVelocityIsTheAccentOrTheChordVelocityOfIt)
{
    struct Case { bool accented; int base, chordVelocity, velocity; };

    const auto chord = triads (2);
    // The table reads the chord by reference, so changes made to the steps afterwards are seen,
    // and the chord has to outlive it.
    const ChordStepEvaluation::SnapshotTable table (*chord);

    // An accent takes the base velocity as it is; otherwise the chord velocity is a percentage of
    // it. 90 at 55 is 49.5 and gives 50, 1 at 10 is 0.1 and still gives 1, while a chord velocity
    // of 0 gives 0.
    for (const auto c : { Case { true, 100, 0, 100 }, Case { false, 100, 80, 80 }, Case { false, 90, 55, 50 },
                          Case { false, 127, 100, 127 }, Case { false, 1, 10, 1 }, Case { false, 100, 0, 0 },
                          Case { true, 0, 100, 0 } })
    {
        SCOPED_TRACE (std::to_string (c.base) + " " + std::to_string (c.chordVelocity));
        chord->steps[0].accent = c.accented ? 1 : 0;
        const auto played = ChordStepEvaluation::evaluate (table, 0, { 36, c.base, c.chordVelocity });

        EXPECT_EQ (played.velocity, c.velocity);
        EXPECT_FALSE (played.rest) << "a silent block still holds its chord and its scale";
        EXPECT_EQ (played.noteCount, c.velocity > 0 ? 3 : 0);
    }
}

TEST (ChordStepEvaluation, ABlockSpansItsHeldStepsUpToAMutedOneOrThePatternsLength)
{
    const auto chord = triads (5);
    const ChordStepEvaluation::SnapshotTable table (*chord);
    chord->steps[1].hold = 1;
    chord->steps[2].hold = 1;
    chord->steps[3].hold = 1;
    chord->steps[3].mute = 1;
    chord->steps[0].hold = 1;   // step 4 continues into step 0 and on

    EXPECT_EQ (ChordStepEvaluation::blockSpanFrom (table, 1), 2) << "the muted hold ends the block";
    EXPECT_EQ (ChordStepEvaluation::blockSpanFrom (table, 4), 4) << "wrapping into steps 0, 1, 2";
    // 7 is step 2 in the second pass of a five-step pattern. Going back over the held steps 2, 1
    // and 0 leads to step 4, and the start is given as an index within the pattern.
    EXPECT_EQ (ChordStepEvaluation::evaluate (table, 7, {}).blockStart, 4) << "step 2 of pass 1 walks back to 4";

    // The fourth value is the hold, so no step starts a block any more. The span then stops at the
    // pattern's five steps instead of going round for ever.
    for (auto& step : chord->steps)
        step = { 0, 3, 0, 1, 0 };

    EXPECT_EQ (ChordStepEvaluation::blockSpanFrom (table, 2), 5);
    EXPECT_TRUE (ChordStepEvaluation::evaluate (table, 2, {}).rest) << "no step starts a block";
}

TEST (ChordStepEvaluationRobustness, OutsideStepValuesVoiceNotesInsideTheMidiRange)
{
    struct Case { int key, octave, inversion, transpose; };

    const auto chord = triads (1);
    const ChordStepEvaluation::SnapshotTable table (*chord);
    constexpr auto most = std::numeric_limits<int>::max();
    constexpr auto least = std::numeric_limits<int>::min();

    // Adding these up as plain ints would overflow, so the evaluation has to bound them before or
    // while it combines them.
    for (const auto c : { Case { most, most, most, least }, Case { least, least, least, most }, Case { 0, 3, most, 36 },
                          Case { most, 0, least, 0 } })
    {
        chord->steps[0].key = c.key;
        chord->steps[0].octave = c.octave;
        chord->steps[0].inversion = c.inversion;
        // The first six values follow the order of Setting, so pulses is 100. The octave and
        // inversion lanes fire on top of the step's own extreme octave and inversion.
        chord->lanes[ChordStepEvaluation::octave].settings = { 4, 1, 15, 0, 100, 0, 0 };   // fires at every step
        chord->lanes[ChordStepEvaluation::invert].settings = { 4, 1, 15, 0, 100, 0, 0 };
        chord->lanes[ChordStepEvaluation::octave].values.fill (50);
        chord->lanes[ChordStepEvaluation::invert].values.fill (50);

        const auto played = ChordStepEvaluation::evaluate (table, 0,
                                                           { c.transpose, 100, 100 });

        EXPECT_TRUE (played.fires[ChordStepEvaluation::octave]);
        // Without notes the loop below would check nothing.
        ASSERT_GT (played.noteCount, 0);

        for (int i = 0; i < played.noteCount; ++i)
        {
            EXPECT_GE (played.notes[(size_t) i], 0);
            EXPECT_LE (played.notes[(size_t) i], 127);
        }
    }
}
