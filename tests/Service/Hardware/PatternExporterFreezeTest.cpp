#include "Service/Chords/ChordShape.h"
#include "Service/Hardware/PatternExporter.h"
#include "Service/Models/TrainedModelFiles.h"
#include "Service/Styles/StyleLoader.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"
#include "Support/ClipRenderFixture.h"
#include "Support/LoopbackMidiPorts.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

using Service::Hardware::PatternExporter;

namespace
{
    /** The clip render's three parts (melodic A on channel 1, B on 2, a 4-step chord on 3) with
        an exporter whose ports are a loopback pair, so any port the freezes opened would show. */
    struct PatternExporterFreeze : selkor::test::ClipRenderFixture
    {
        PatternExporterFreeze()
        {
            for (int voice = 0; voice < 21; ++voice)
            {
                setVoiceHidden (rhythm, voice, false, nullptr);
                setVoiceLabel (rhythm, voice, "V" + juce::String (voice), nullptr);
            }

            publish();
        }

        struct Run
        {
            bool ok = false;
            juce::String error;
            juce::StringArray warnings;
            bool opened = false;     // a transaction was begun
            juce::String action;
        };

        template <typename Freeze>
        Run run (Freeze&& freeze)
        {
            publish();

            if (channelsFree)
            {
                SelkorEngineTestAccess::crossThread (engine).usedChannelMask.store (0);
                engine.buildSnapshot (false);
            }

            Run r;
            const auto revision = engine.undoManager.editRevision.load();
            r.ok = freeze (r.error, &r.warnings);
            r.opened = engine.undoManager.editRevision.load() != revision;
            r.action = engine.undoManager.lastActionId;
            return r;
        }

        Run freezeMelodic (int voice, int source, int transpose = 0)
        {
            return run ([&] (auto& error, auto* warnings)
                        { return exporter.freezeMelodicToVoice (engine, voice, source, transpose, error, warnings); });
        }

        Run freezeChord (int voice, int steps = 128, int transpose = 0)
        {
            return run ([&] (auto& error, auto* warnings)
                        { return exporter.freezeChordToVoice (engine, voice, steps, transpose, error, warnings); });
        }

        Run freezeMapped (std::map<juce::String, int> map, int steps = 16)
        {
            PatternExporter::ExportOptions options;
            options.profile = &Service::Hardware::selkorFreezeProfile();
            options.trackMap = std::move (map);
            options.steps = steps;
            return run ([&] (auto& error, auto* warnings)
                        { return exporter.freezeMappedToVoices (engine, options, error, warnings); });
        }

        juce::ValueTree tree() { return engine.rhythmTree(); }

        bool channelsFree = false;   // no rhythm voice claims a channel a spread line could take

        int trigsOf (int voice)
        {
            int count = 0;
            const auto pattern = tree();

            for (int s = 0; s < getPatternSteps (pattern); ++s)
                count += getStepTrig (pattern, voice, s) ? 1 : 0;

            return count;
        }

        /** The same chords in the tree that chord names read and in the records the render plays. */
        void chordTree (std::initializer_list<std::pair<int, const char*>> chords)
        {
            auto pattern = getOrCreateChordPattern (engine.parameters.state, nullptr);
            growChordSteps (pattern, (int) chords.size(), nullptr);
            int s = 0;

            for (auto [key, intervals] : chords)
            {
                ChordStep step;
                step.key = key;
                step.intervals = parseIntervals (intervals);
                auto node = getChordStep (engine.parameters.state, s);
                writeChordStep (node, step, true, nullptr);
                chordStep (s, key);
                bind (engine.chordSequencer.steps[(size_t) s].intervals, "0," + juce::String (intervals));
                ++s;
            }

            engine.chordSequencer.stepCount.store (s);
        }

        std::shared_ptr<selkor::test::LoopbackMidiPorts::Record> ports = [] {
            auto r = std::make_shared<selkor::test::LoopbackMidiPorts::Record>();
            r->inputs.add ({ "Device", "in" });
            r->outputs.add ({ "Device", "out" });
            return r;
        }();
        PatternExporter exporter { std::make_unique<selkor::test::LoopbackMidiPorts> (ports) };
    };
}

TEST_F (PatternExporterFreeze, AMelodicLineFreezesWithItsLabelKindChannelAndRepeatWarning)
{
    for (auto s : { 2, 6, 9 })
        melodic (s, lineDevice, 100);   // these steps belong to Melodic B

    struct Case { int source; const char* label; int kind, channel, trigs; };

    for (auto c : { Case { 0, "FRZA", 1, 1, 13 }, Case { 1, "FRZB", 2, 2, 3 }, Case { 2, "FRZ", 1, 1, 16 } })
    {
        SCOPED_TRACE (c.label);
        const auto r = freezeMelodic (4, c.source);
        ASSERT_TRUE (r.ok) << r.error;
        EXPECT_EQ (r.action, "melodic-freeze-to-voice");
        EXPECT_EQ (r.warnings, juce::StringArray ("The line repeats after 16 steps."));

        const auto pattern = tree();
        EXPECT_EQ (getVoiceLabel (pattern, 4), c.label);
        EXPECT_EQ (isVoiceFrozen (pattern, 4), c.kind);
        EXPECT_EQ (getVoiceChannel (pattern, 4), c.channel);
        EXPECT_EQ (getPatternSteps (pattern), 16);
        EXPECT_EQ (trigsOf (4), c.trigs);
        EXPECT_EQ (getStepTrig (pattern, 4, 2), c.source != 0) << "step 2 is Melodic B's";
        EXPECT_EQ (getStepTrig (pattern, 4, 3), c.source != 1);
        EXPECT_EQ (getStepOrigin (pattern, 4, c.source == 1 ? 2 : 3), c.source == 1 ? 2 : 1);
    }

    EXPECT_EQ (ports->inputOpens + ports->outputOpens, 0);
}

TEST_F (PatternExporterFreeze, ALineOfAllFrozenStepsGivesNoRepeatWarning)
{
    engine.melodicSequencer.patternStepCount.store (128);
    const auto r = freezeMelodic (0, 0, 12);
    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_TRUE (r.warnings.isEmpty()) << r.warnings.joinIntoString ("; ");
    EXPECT_EQ (getPatternSteps (tree()), 128);
    EXPECT_EQ (trigsOf (0), 128);
}

TEST_F (PatternExporterFreeze, TheChordPartFreezesAsChordStepsOfItsLoop)
{
    bind (engine.chordSequencer.speed, 4);   // a chord step of 2 beats: the 4-step part loops after 8 beats
    chordTree ({ { 0, "4,7" }, { 1, "3,7" }, { 7, "4,7,10" }, { 0, "4,7" } });

    const auto r = freezeChord (6, 128, 2);
    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_EQ (r.action, "chord-freeze-to-voice");
    EXPECT_EQ (r.warnings, juce::StringArray ("The chord loops after 32 steps - froze 32."));

    const auto pattern = tree();
    EXPECT_EQ (getVoiceLabel (pattern, 6), "FRZC");
    EXPECT_EQ (isVoiceFrozen (pattern, 6), 3);
    EXPECT_EQ (getVoiceChannel (pattern, 6), 3);
    EXPECT_EQ (getPatternSteps (pattern), 32) << "the frozen chord is longer than the rhythm";

    const auto suffix = [] (const char* intervals)
    {
        char text[48] {};
        buildChordName (parseIntervals (intervals), text, (int) sizeof (text));
        return juce::String (text);
    };

    // Rhythm step 8 sounds chord step 1 (key 1, transposed by 2: D#), step 16 chord step 2 (key 7: A).
    struct Case { int step; juce::String symbol; };

    for (const auto& c : { Case { 0, "D" + suffix ("4,7") }, Case { 8, "D#" + suffix ("3,7") },
                           Case { 16, "A" + suffix ("4,7,10") } })
    {
        SCOPED_TRACE (c.step);
        EXPECT_TRUE (getStepTrig (pattern, 6, c.step));
        EXPECT_EQ (getStepChord (pattern, 6, c.step), c.symbol);
        EXPECT_EQ (getStepOrigin (pattern, 6, c.step), 4) << "not the trained chord source";
    }

    EXPECT_EQ (getStepIntervals (pattern, 6, 8), parseIntervals ("3,7"));
    EXPECT_FALSE (getStepTrig (pattern, 6, 1)) << "a chord holds over the steps after its onset";

    // The live key offset the melodic keyboard subtracts comes off the names too: 0 + 2 - 3 is B.
    SelkorEngineTestAccess::crossThread (engine).chordScale.rootShift.store (3);
    ASSERT_TRUE (freezeChord (6, 128, 2).ok);
    EXPECT_EQ (getStepChord (tree(), 6, 0), "B" + suffix ("4,7"));
    EXPECT_EQ (getStepChord (tree(), 6, 8), "C" + suffix ("3,7"));
    SelkorEngineTestAccess::crossThread (engine).chordScale.rootShift.store (0);
}

TEST_F (PatternExporterFreeze, FrozenChordStepsTellTheTrainedSourceApart)
{
    selkor::test::TemporaryFolder models { "selkor-freeze-chord-models" };
    selkor::setModelsFolderOverride (models.folder.getFullPathName());
    const auto file = selkor::chordModelFile (engine.styleLoader->trainedGenreIndex (engine.chordGenre()));
    ASSERT_TRUE (file.replaceWithText ("QCLM"));

    struct Case { float source; int origin; };

    for (auto c : { Case { 1.0f, 3 }, Case { 0.0f, 4 } })
    {
        SCOPED_TRACE (c.origin);
        setParameter ("CHORD:SOURCE", c.source);
        const auto r = freezeChord (5, 4);
        ASSERT_TRUE (r.ok) << r.error;

        for (int s = 0; s < 4; ++s)
            EXPECT_EQ (getStepOrigin (tree(), 5, s), c.origin) << s;
    }

    selkor::setModelsFolderOverride ({});
}

TEST_F (PatternExporterFreeze, AMappedLineSpreadsDownwardOneChannelPerVoice)
{
    channelsFree = true;
    const auto r = freezeMapped ({ { "melodicA", 10 }, { "melodicA:w", 3 }, { "chord", 4 } });
    ASSERT_TRUE (r.ok) << r.error;

    struct Case { int voice; const char* label; int channel; };
    auto all = 0;

    for (auto c : { Case { 10, "FRZA1", 1 }, Case { 9, "FRZA2", 2 }, Case { 8, "FRZA3", 3 } })
    {
        SCOPED_TRACE (c.voice);
        EXPECT_EQ (getVoiceLabel (tree(), c.voice), c.label);
        EXPECT_EQ (getVoiceChannel (tree(), c.voice), c.channel);
        EXPECT_EQ (isVoiceFrozen (tree(), c.voice), 1);
        EXPECT_GT (trigsOf (c.voice), 0);
        all += trigsOf (c.voice);
    }

    EXPECT_EQ (all, 16) << "each step lands on one voice only";
    EXPECT_EQ (getVoiceLabel (tree(), 11), "V11");
    EXPECT_EQ (getVoiceLabel (tree(), 4), "FRZC");

    engine.undo();

    for (int voice : { 4, 8, 9, 10 })
        EXPECT_EQ (getVoiceLabel (tree(), voice), "V" + juce::String (voice)) << "one undo takes every voice back";
}

TEST_F (PatternExporterFreeze, AMappedWidthStopsAtTheFirstVoiceAndAChordAloneIgnoresTheMelodicMute)
{
    auto r = freezeMapped ({ { "melodicB", 2 }, { "melodicB:w", 5 } });
    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_EQ (getVoiceLabel (tree(), 0), "FRZB3");
    EXPECT_EQ (getVoiceLabel (tree(), 2), "FRZB1");
    EXPECT_EQ (getVoiceLabel (tree(), 3), "V3");
    EXPECT_EQ (isVoiceFrozen (tree(), 1), 2);

    setParameter ("MELODIC:MUTE", 1.0f);
    r = freezeMapped ({ { "chord", 7 } });
    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_EQ (r.action, "chord-freeze-to-voice");
    EXPECT_EQ (getVoiceLabel (tree(), 7), "FRZC");
}

TEST_F (PatternExporterFreeze, AFailedFreezeChangesNothingAndLeavesNoUndoStep)
{
    const auto before = tree().createCopy();

    struct Case
    {
        const char* expected;
        std::function<void()> prepare;
        std::function<Run (PatternExporterFreeze&)> freeze;
    };

    const Case cases[] = {
        { "Invalid rhythm voice.", [] {}, [] (auto& f) { return f.freezeMelodic (21, 0); } },
        { "The melodic sequencer is muted - nothing sounding to freeze.",
          [this] { setParameter ("MELODIC:MUTE", 1.0f); }, [] (auto& f) { return f.freezeMelodic (3, 2); } },
        { "The melodic pattern is empty - nothing to freeze.",
          [this] { engine.melodicSequencer.patternStepCount.store (0); }, [] (auto& f) { return f.freezeMelodic (3, 0); } },
        { "No rhythm voice to freeze into.", [] {}, [] (auto& f) { return f.freezeChord (-1); } },
        { "The chord sequencer is muted - nothing sounding to freeze.",
          [this] { setParameter ("CHORD:MUTE", 1.0f); }, [] (auto& f) { return f.freezeChord (3); } },
        { "The chord pattern is empty - nothing to freeze.",
          [this] { engine.chordSequencer.stepCount.store (0); }, [] (auto& f) { return f.freezeChord (3); } },
        // A part of rests gives no clip: the renderer's own words are the reason.
        { "The chord sequencer has no sounding step.",
          [this]
          {
              for (size_t s = 0; s < 4; ++s)
                  bind (engine.chordSequencer.steps[s].values[4], 1);   // every chord step a rest
          },
          [] (auto& f) { return f.freezeChord (3); } },
        { "No source is mapped to a rhythm voice.", [] {}, [] (auto& f) { return f.freezeMapped ({}); } },
        { "The chord and a melodic line overlap on the same rhythm voice - a voice holds one line.", [] {},
          [] (auto& f) { return f.freezeMapped ({ { "melodicA", 10 }, { "melodicA:w", 3 }, { "chord", 9 } }); } },
        { "Melodic A and B overlap on the same rhythm voices - a voice holds one line.", [] {},
          [] (auto& f) { return f.freezeMapped ({ { "melodicA", 5 }, { "melodicA:w", 3 }, { "melodicB", 4 } }); } },
        { "The melodic sequencer is muted - nothing sounding to freeze.", [this] { setParameter ("MELODIC:MUTE", 1.0f); },
          [] (auto& f) { return f.freezeMapped ({ { "melodicA", 5 } }); } },
        { "The chord sequencer is muted - nothing sounding to freeze.", [this] { setParameter ("CHORD:MUTE", 1.0f); },
          [] (auto& f) { return f.freezeMapped ({ { "melodicA", 5 }, { "chord", 9 } }); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        setParameter ("MELODIC:MUTE", 0.0f);
        setParameter ("CHORD:MUTE", 0.0f);
        engine.melodicSequencer.patternStepCount.store (16);
        engine.chordSequencer.stepCount.store (4);
        c.prepare();

        const auto r = c.freeze (*this);
        EXPECT_FALSE (r.ok);
        EXPECT_EQ (r.error, c.expected);
        EXPECT_FALSE (r.opened) << "a refused freeze opens no transaction";
        EXPECT_TRUE (tree().isEquivalentTo (before));
    }

    EXPECT_EQ (ports->inputOpens + ports->outputOpens, 0);
}
