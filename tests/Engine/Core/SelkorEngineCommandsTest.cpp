/*
 * Checks the commands that other parts post to the engine and that onSnapshotTick carries out. The
 * fixture binds the engine without its timer, so nothing runs until a test calls the tick itself.
 * A test can thus inspect the waiting queue or see the effects after exactly one tick. The pass
 * display is covered separately, since it uses flags and a replaceable scheduler for delayed calls
 * and not the queue.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Support/EngineStateFixture.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
    namespace ids = selkor::ids;

    class SelkorEngineCommands : public selkor::test::EngineStateFixture
    {
    protected:
        SelkorEngineCommands()
        {
            bindWithoutTimer();
        }

        std::vector<EngineCommand> takeCommands()
        {
            std::vector<EngineCommand> taken;
            // Draining removes the commands without carrying them out, so each call returns only
            // what was posted since the last one and leaves the state as it was.
            SelkorEngineTestAccess::crossThread (engine).commandQueue.drain ([&] (const EngineCommand& command) { taken.push_back (command); });
            return taken;
        }

        std::array<int, 12> userScale()
        {
            std::array<int, 12> values {};

            for (size_t i = 0; i < values.size(); ++i)
                values[i] = engine.melodicSequencer.userScale[i].get();

            return values;
        }
    };

    /** Records the order in which a node's properties change. */
    struct PropertyOrder : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
        {
            names.add (property.toString());
        }

        juce::StringArray names;
    };
}

TEST_F (SelkorEngineCommands, HeldNotesPostTemperatureLaneAndAutomationCommands)
{
    using Kind = EngineCommand::Kind;
    struct Expected { Kind kind; int a; };
    struct Case { int note; std::vector<Expected> commands; };

    // The notes sit on both sides of each boundary. 84 to 95 set the temperature, 96 and up
    // generate lane note minus 96, and from 112 on a second command generates automation lane note
    // minus 112. Note 127 thus posts lanes 31 and 15. The 0 given for a temperature is not
    // compared.
    const Case cases[] {
        { 83, {} },
        { 84, { { Kind::temperature, 0 } } },
        { 95, { { Kind::temperature, 0 } } },
        { 96, { { Kind::laneGenerate, 0 } } },
        { 111, { { Kind::laneGenerate, 15 } } },
        { 112, { { Kind::laneGenerate, 16 }, { Kind::automationLaneGenerate, 0 } } },
        { 127, { { Kind::laneGenerate, 31 }, { Kind::automationLaneGenerate, 15 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        engine.postHeldNoteCommands (c.note);
        const auto posted = takeCommands();
        ASSERT_EQ (posted.size(), c.commands.size());

        for (size_t i = 0; i < posted.size(); ++i)
        {
            EXPECT_EQ (posted[i].kind, c.commands[i].kind);

            // The twelve notes spread evenly over 1 to 5: note 84 gives 1 + 4 * 0 / 11 = 1, and
            // note 95 gives 1 + 4 * 11 / 11 = 5.
            if (posted[i].kind == Kind::temperature)
                EXPECT_FLOAT_EQ (posted[i].value, 1.0f + 4.0f * (float) (c.note - 84) / 11.0f);
            else
                EXPECT_EQ (posted[i].a, c.commands[i].a);
        }
    }
}

TEST_F (SelkorEngineCommands, ATemperatureGeneratesAndIsStoredOnlyWhenItChanged)
{
    selkor::test::ScopedLogCapture log;
    const auto reasons = engine.changeReasonCount();

    engine.postHeldNoteCommands (95);
    engine.onSnapshotTick();

    EXPECT_FLOAT_EQ (engine.temperature(), 5.0f);
    EXPECT_EQ (engine.changeReason(), "temperature-changed");
    EXPECT_EQ (engine.changeReasonCount(), reasons + 1);
    EXPECT_DOUBLE_EQ (engine.settings.getUserSettings()->getDoubleValue ("generator/temperature"), 5.0);
    EXPECT_EQ (engine.undoManager.lastActionId, "melodic-generate-trained");

    // The same note asks for the temperature already set, so the tick must not count another
    // change.
    engine.postHeldNoteCommands (95);
    engine.onSnapshotTick();
    EXPECT_EQ (engine.changeReasonCount(), reasons + 1);
}

TEST_F (SelkorEngineCommands, KeyboardLaneCommandsFocusTheLaneAndShowItsView)
{
    struct Case { EngineCommand command; int focus, shown; const char* action; };

    // The cases share one engine and build on each other: the first two leave the automation view
    // shown, so the last also proves that focusing the octave lane hides it again.
    for (const auto& c : { Case { { EngineCommand::Kind::automationLaneGenerate, 0 }, firstAutomationLane, 1, "automation-generate-midi" },
                           Case { { EngineCommand::Kind::laneGenerate, 20 }, 20, 1, "melodic-generate-midi" },
                           Case { { EngineCommand::Kind::laneGenerate, octaveLane }, octaveLane, 0, "melodic-generate-midi" } })
    {
        SCOPED_TRACE (c.focus);
        engine.postCommand (c.command);
        engine.onSnapshotTick();
        EXPECT_EQ (engine.cachedValues().focusLane.get().get(), c.focus);
        EXPECT_EQ (engine.cachedValues().showAutomation.get().get(), c.shown);
        EXPECT_EQ (engine.undoManager.lastActionId, c.action);
    }
}

TEST_F (SelkorEngineCommands, TheStepWriteWritesTheKeyThenTheOctave)
{
    appendMelodicSteps (4);
    engine.connectValues();

    auto step = getMelodicPattern (root).getChild (2);
    PropertyOrder order;
    // The listener is attached to this ValueTree object but hears changes made through any other
    // reference to the same node, the engine's included.
    step.addListener (&order);

    engine.postStepWrite (true, 2, 7, 3, false);
    engine.postStepWrite (false, 9, 1, 1, false);   // a step the pattern lacks
    engine.onSnapshotTick();
    step.removeListener (&order);

    // Exactly these two names in this order: an extra write or a swapped pair would fail, even if
    // the final values were right.
    EXPECT_EQ (order.names, juce::StringArray ({ "key", "octave" }));
    EXPECT_EQ ((int) step["key"], 7);
    EXPECT_EQ ((int) step["octave"], 3);
    // The write to step 9 must not lengthen the four-step pattern.
    EXPECT_EQ (getMelodicPattern (root).getNumChildren(), 4);
}

TEST_F (SelkorEngineCommands, TheUserScaleTravelsWholeAndResetsToTheIdentity)
{
    // The reversed scale differs from the identity in all twelve places, so an entry that failed
    // to arrive, or to reset later, would show.
    const std::array<int, 12> learned { 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 };
    engine.postUserScaleMap (learned);
    engine.onSnapshotTick();
    EXPECT_EQ (userScale(), learned);

    engine.postUserScaleReset();
    engine.onSnapshotTick();
    EXPECT_EQ (userScale(), (std::array<int, 12> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }));
    EXPECT_EQ (engine.undoManager.lastActionId, "melodic-user-scale-reset");
}

TEST_F (SelkorEngineCommands, ThePassDisplayWaitsForItsDelayAndNeedsNoPostOnTheMessageThread)
{
    std::vector<std::pair<int, std::function<void()>>> scheduled;
    // Captures the delayed call in place of a real timer, so the test can read the delay and
    // decide when the call runs.
    SelkorEngineTestAccess::configuration (engine).delayedCallScheduler = [&] (int delayMs, std::function<void()> call)
    {
        scheduled.emplace_back (delayMs, std::move (call));
    };
    SelkorEngineTestAccess::audioThread (engine).stepAdvanced.store (false);   // construction showed the first pass
    const auto postedBefore = engine.postedCallsInFlight().load();

    engine.updateCurrentPass (true, 250);
    ASSERT_EQ (scheduled.size(), 1u);
    EXPECT_EQ (scheduled[0].first, 250);
    // Nothing may be shown before the delay is over, so the flag stays down until the captured
    // call runs.
    EXPECT_FALSE (engine.stepAdvanced().load());

    scheduled[0].second();
    // Reads the flag and lowers it in one step, so that the next check sees only what the
    // following call does.
    EXPECT_TRUE (SelkorEngineTestAccess::audioThread (engine).stepAdvanced.exchange (false));

    // Without a delay and on the message thread the display advances directly. No request flag,
    // posted call or command is involved, as the checks below confirm.
    engine.updateCurrentPass (false, 0);
    EXPECT_TRUE (engine.stepAdvanced().load());
    EXPECT_FALSE (engine.passDisplayRequested().load());
    EXPECT_EQ (engine.postedCallsInFlight().load(), postedBefore);
    EXPECT_TRUE (takeCommands().empty());

    // From another thread the engine only raises request flags, and the next tick on the message
    // thread picks them up and clears them. The join makes sure the call is over before the flags
    // are read.
    std::thread audio ([this] { engine.updateCurrentPass (true, 0); });
    audio.join();
    EXPECT_TRUE (engine.passDisplayRequested().load());
    EXPECT_TRUE (engine.passBubbleRequested().load());

    engine.onSnapshotTick();
    EXPECT_FALSE (engine.passDisplayRequested().load());
    EXPECT_FALSE (engine.passBubbleRequested().load());
}

TEST_F (SelkorEngineCommands, ADelayedPassDisplayDoesNothingOnceTheEngineIsGone)
{
    std::function<void()> pending;
    SelkorEngineTestAccess::configuration (engine).delayedCallScheduler = [&] (int, std::function<void()> call)
    {
        pending = std::move (call);
    };
    engine.updateCurrentPass (true, 250);

    // Destroys the engine while the captured call is still held outside it. The fixture's engine
    // must not be used after this line.
    processor.reset();
    ASSERT_TRUE (pending != nullptr);
    pending();   // must not touch the destroyed engine
}

TEST_F (SelkorEngineCommands, DicingAMelodicLaneIsOneStepWithANewSeed)
{
    auto root = engine.parameters.state;
    const auto laneIndex = 9;   // "velocity"
    const juce::String laneName (LaneDefinitions::names()[(size_t) laneIndex]);
    // If the lane has no node yet, the invalid tree yields the default 0, so the comparison below
    // works in that case too.
    const auto seedBefore = getDeviationLane (root, laneName).getProperty (ids::seed, 0).toString();
    const auto revision = engine.undoManager.editRevision.load();
    engine.diceMelodicLane (laneIndex);

    // One revision more means that the new seed and the new values form a single undo step.
    EXPECT_EQ (engine.undoManager.editRevision.load(), revision + 1);
    EXPECT_EQ (engine.undoManager.lastActionId, "melodic-dice");
    EXPECT_TRUE (engine.undoManager.getCurrentTransactionName().startsWith ("melodic-dice|"));
    // Fetched again after dicing, as the node may not have existed before.
    const auto lane = getDeviationLane (root, laneName);
    ASSERT_TRUE (lane.isValid());
    EXPECT_NE (lane.getProperty (ids::seed, 0).toString(), seedBefore);
    EXPECT_GT (lane.getNumChildren(), 0);

    // The indices lie just below the range, just past its end and far beyond it. Each must be
    // refused before an undo step is opened, so the revision stays where the one valid dice left
    // it.
    for (auto outside : { -1, LaneDefinitions::numLanes, 1000 })
    {
        SCOPED_TRACE (outside);
        engine.diceMelodicLane (outside);
        EXPECT_EQ (engine.undoManager.editRevision.load(), revision + 1) << "nothing opened";
        EXPECT_EQ (engine.undoManager.lastActionId, "melodic-dice");
    }
}
