#include "SelkorProcessor.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Support/FullPattern.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Support/TypedTreeText.h"
#include "Utility/ParallelJobs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
    /** An instance whose merges, seeding and binding read on threads threads beside the caller. */
    std::unique_ptr<SelkorProcessor> instanceReadingOn (int threads)
    {
        auto processor = std::make_unique<SelkorProcessor>();
        auto& engine = processor->getEngine();
        SelkorEngineTestAccess::messageThread (engine).snapshotTimer.stopTimer();
        SelkorEngineTestAccess::messageThread (engine).treeCompareJobs = std::make_shared<Utility::ParallelJobs> (threads);
        return processor;
    }

    /** What the audio side was given of the rhythm: each voice's published settings and steps,
        and every lane value bound. */
    std::string publishedRhythm (SelkorEngine& engine)
    {
        std::string text;
        const auto add = [&text] (const auto& value) { text += std::to_string (value.load()) + ","; };

        for (auto& voice : engine.rhythmSequencer.voices)
        {
            text += "\nvoice ";

            for (const auto& setting : voice.settings)
                add (setting);

            for (const auto* value : { &voice.deviceOwned, &voice.frozen, &voice.voiceSteps, &voice.voiceSwing,
                                       &voice.voiceNudge, &voice.drumKind })
                add (*value);

            add (voice.genSeed);

            for (const auto& step : voice.steps)
                for (const auto& value : step)
                    add (value);

            text += "\nlanes ";

            for (auto& lane : voice.lanes)
                for (auto& step : lane.steps)
                    text += std::to_string (step.get().get()) + (step.getValueTree().isValid() ? "b" : "-");
        }

        return text;
    }

    /** The state and what the audio side was given of it. */
    std::string stateAndBindings (SelkorEngine& engine)
    {
        return selkor::test::typedTreeText (engine.parameters.state, 3) + publishedRhythm (engine);
    }

    /** A saved state of a full pattern with two used slots of different rhythms: the current
        one, A01, holds the live rhythm, and A02 the pattern without its content. */
    juce::ValueTree presetOfTwoSlots()
    {
        auto processor = instanceReadingOn (0);
        auto& engine = processor->getEngine();
        auto live = engine.parameters.state;
        selkor::test::addFullPattern (live);
        engine.variants.ensureVariant ("A02", true, false);
        selkor::test::addPatternContent (live.getChildWithName (selkor::ids::rhythm));
        engine.variants.ensureVariant ("A01", true, false);
        return live.createCopy();
    }

    /** The slots a load of presetOfTwoSlots is switched to, each with another rhythm than the
        one before (a switch stores the live state into the slot it leaves). */
    const std::vector<const char*> switchRoute { "A02", "A01" };

    /** Each step of a load of preset, the switches of switchRoute and, with undoLast, an undo, as
        read gives it, on an instance reading on threads. */
    std::vector<std::string> loadAndSwitch (int threads, const juce::ValueTree& preset,
                                            const std::function<std::string (SelkorEngine&)>& read, bool undoLast)
    {
        auto processor = instanceReadingOn (threads);
        auto& engine = processor->getEngine();
        std::vector<std::string> steps;
        engine.applyStateTree (preset.createCopy(), false, false, false, "Preset", false, false, true);
        steps.push_back (read (engine));

        for (const auto* label : switchRoute)
        {
            engine.variants.switchVariant (label, false);
            engine.variants.applyPending (false);
            steps.push_back (read (engine));
        }

        if (undoLast)
        {
            engine.undoManager.undo();
            steps.push_back (read (engine));
        }

        return steps;
    }
}

TEST (SelkorEngineSideBySide, ALoadAndItsSwitchesEndAsTheyDoReadOnOneThread)
{
    // The slots' rhythms differ, so each switch publishes other steps. Presets that make the
    // seeding and binding write: a lane counter out of range (put right before or after its lane
    // is seeded), a lane value of 0, a lane short of values.
    struct Case { const char* why; std::function<void (juce::ValueTree&)> change; };
    const std::vector<Case> cases {
        { "as saved", [] (juce::ValueTree&) {} },
        { "a lane counter out of range",
          [] (juce::ValueTree& preset)
          {
              auto counter = preset.getChildWithProperty ("id", "MUTE:ITERATIONS");
              ASSERT_TRUE (counter.isValid());
              counter.setProperty ("value", 40, nullptr);
          } },
        { "a lane value of 0",
          [] (juce::ValueTree& preset)
          {
              auto lane = getDeviationLane (preset, "accent");
              ASSERT_GT (lane.getNumChildren(), 3);
              lane.getChild (3).setProperty ("value", 0, nullptr);
          } },
        { "a lane short of values",
          [] (juce::ValueTree& preset)
          {
              auto lane = getDeviationLane (preset, "slide");
              ASSERT_GT (lane.getNumChildren(), 0);
              lane.removeChild (lane.getNumChildren() - 1, nullptr);
          } },
    };

    const auto saved = presetOfTwoSlots();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        auto preset = saved.createCopy();
        c.change (preset);
        const auto alone = loadAndSwitch (0, preset, stateAndBindings, true);
        const auto sideBySide = loadAndSwitch (3, preset, stateAndBindings, true);
        ASSERT_EQ (alone.size(), sideBySide.size());

        for (size_t step = 0; step < alone.size(); ++step)
            EXPECT_EQ (selkor::test::firstDifferentLine (alone[step], sideBySide[step]), "") << "step " << step;
    }
}

// The same load and switches under the thread checker: the voices published and the lanes checked
// and read on the threads must race with nothing the caller or another job touches, and end as
// they do on one thread.
TEST (SelkorEngineSideBySideConcurrency, TheRhythmPublishedOnThreadsIsTheOnePublishedAlone)
{
    const auto preset = presetOfTwoSlots();
    const auto alone = loadAndSwitch (0, preset, publishedRhythm, false);
    const auto sideBySide = loadAndSwitch (3, preset, publishedRhythm, false);
    ASSERT_EQ (alone.size(), sideBySide.size());

    for (size_t step = 1; step < alone.size(); ++step)
        EXPECT_NE (alone[step - 1], alone[step]) << "switch " << step << " publishes other steps";

    for (size_t step = 0; step < alone.size(); ++step)
        EXPECT_EQ (selkor::test::firstDifferentLine (alone[step], sideBySide[step]), "") << "step " << step;
}
