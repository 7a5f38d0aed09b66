#include "Engine/Core/Labels.h"
#include "SelkorEngine.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Presets/VariantManager.h"
#include "Support/EngineFixture.h"
#include "Support/MessageLoop.h"
#include "Support/TypedTreeText.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>

// A store into the current slot passes by the children known to read as the slot's already.
// Whatever happened since the slot and the live state were made equal, the slot must end up as
// a store of every child would leave it, with every value of its kind.

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    juce::ValueTree liveStateOf (SelkorEngine& engine) { return engine.parameters.state; }

    juce::ValueTree slotOf (SelkorEngine& engine, const char* label)
    {
        return liveStateOf (engine).getChildWithName (ids::variants).getChildWithName (selkor::variantKeyForName (label));
    }

    /** 21 rhythm voices of 16 steps, each with its four deviation lanes. */
    void addShortRhythm (juce::ValueTree root)
    {
        auto rhythm = root.getOrCreateChildWithName (ids::rhythm, nullptr);
        std::array<int, 21> notes {};

        for (size_t voice = 0; voice < notes.size(); ++voice)
            notes[voice] = 36 + (int) voice;

        static constexpr const char* laneNames[] { "trigger", "accent", "ratchet", "humanize" };
        normaliseRhythmPattern (rhythm, 21, 16, notes.data(), nullptr, laneNames, 4, defaultRhythmKit().data());
    }

    std::string childrenText (const juce::ValueTree& node)
    {
        std::string text;

        for (const auto& child : node)
            text += typedTreeText (child) + "\n";

        return text;
    }

    struct AgreementCase
    {
        const char* name;
        bool changesLive;
        std::function<void (SelkorEngine&)> change;
    };

    const std::vector<AgreementCase>& agreementCases()
    {
        static const std::vector<AgreementCase> cases {
            { "nothing changed", false, [] (SelkorEngine&) {} },
            { "a rhythm step", true, [] (SelkorEngine& e)
              {
                  auto rhythm = liveStateOf (e).getChildWithName (ids::rhythm);
                  setStepVelocity (rhythm, 3, 5, 77, &e.undoManager);
              } },
            { "a parameter's value of another kind", true, [] (SelkorEngine& e)
              {
                  auto swing = liveStateOf (e).getChildWithProperty (ids::id, "SWING");
                  swing.setProperty (ids::value, juce::var (juce::String (swing[ids::value].toString())), nullptr);
              } },
            { "a melodic step added", true, [] (SelkorEngine& e)
              {
                  liveStateOf (e).getChildWithName (ids::melodic).getChild (0).appendChild (juce::ValueTree (ids::step), nullptr);
              } },
            { "two root children swapped", true, [] (SelkorEngine& e) { liveStateOf (e).moveChild (0, 1, nullptr); } },
            { "the rhythm taken out and put back", true, [] (SelkorEngine& e)
              {
                  auto live = liveStateOf (e);
                  auto rhythm = live.getChildWithName (ids::rhythm);
                  const auto index = live.indexOf (rhythm);
                  live.removeChild (rhythm, nullptr);
                  rhythm.getChild (0).setProperty ("unheard", 1, nullptr);
                  live.addChild (rhythm, index, nullptr);
              } },
            { "the current slot written to directly", false, [] (SelkorEngine& e)
              {
                  const auto current = liveStateOf (e).getChildWithName (ids::variants)[ids::current].toString();
                  slotOf (e, current.toRawUTF8()).getChildWithName (ids::rhythm).getChild (0).setProperty ("stray", 2, nullptr);
              } },
            { "an edit undone", false, [] (SelkorEngine& e)
              {
                  e.undoManager.beginNewTransaction();
                  liveStateOf (e).getChildWithProperty (ids::id, "SWING").setProperty (ids::value, 12.5, &e.undoManager);
                  e.undoManager.undo();
              } },
            { "a parameter written on another thread", true, [] (SelkorEngine& e)
              {
                  auto swing = liveStateOf (e).getChildWithProperty (ids::id, "SWING");
                  std::thread writer ([swing]() mutable { swing.setProperty (ids::value, 61.0, nullptr); });
                  writer.join();
              } },
            { "a lane's pass counter moved on", true, [] (SelkorEngine& e)
              {
                  getDeviationLane (liveStateOf (e), "octave").setProperty (ids::iteration, 3, nullptr);
              } },
        };

        return cases;
    }

    /** A01, A02 and A03 hold different rhythms (A01 is current), and the live state has
        switched to each slot of route in turn. */
    void switchAlong (SelkorEngine& engine, const std::vector<const char*>& route)
    {
        addShortRhythm (liveStateOf (engine));
        auto rhythm = liveStateOf (engine).getChildWithName (ids::rhythm);

        for (const auto& [label, velocity] : { std::pair { "A03", 35 }, { "A02", 33 }, { "A01", 34 } })
        {
            setStepVelocity (rhythm, 1, 2, velocity, nullptr);
            engine.variants.ensureVariant (label, true, false);
        }

        for (const auto* label : route)
        {
            engine.variants.switchVariant (label, false);
            ASSERT_TRUE (runMessageLoopUntilIdle());
        }
    }

    /** Back and forth once first, so that each slot's children stand where a switch leaves
        them: A02 is current and A01 the slot left last. */
    void switchBackAndForth (SelkorEngine& engine) { switchAlong (engine, { "A02", "A01", "A02" }); }

    struct SlotLeftCase
    {
        const char* name;
        bool keepsSlotLeft;
        std::function<void (SelkorEngine&)> change;
    };

    /** Changes that leave the slot left as it was, and changes of the slot left itself. */
    std::vector<SlotLeftCase> slotLeftCases()
    {
        std::vector<SlotLeftCase> cases;

        // A moved root child or a write into the current slot forgets everything.
        const std::set<std::string> forgettingAll { "two root children swapped", "the rhythm taken out and put back",
                                                    "the current slot written to directly" };

        // A load completes the bare step "a melodic step added" adds: a loaded twin would not
        // start from the same state.
        for (const auto& c : agreementCases())
            if (std::string (c.name) != "a melodic step added")
                cases.push_back ({ c.name, forgettingAll.count (c.name) == 0, c.change });

        cases.push_back ({ "the slot left written to directly", false, [] (SelkorEngine& e)
                           {
                               slotOf (e, "A01").getChildWithName (ids::rhythm).getChild (0).setProperty ("stray", 3, nullptr);
                           } });
        cases.push_back ({ "the current slot copied over the slot left", false, [] (SelkorEngine& e)
                           {
                               auto rhythm = liveStateOf (e).getChildWithName (ids::rhythm);
                               setStepVelocity (rhythm, 2, 3, 44, &e.undoManager);
                               e.variants.copyVariant ("A02", "A01");
                           } });
        cases.push_back ({ "the slot left taken out and put back", false, [] (SelkorEngine& e)
                           {
                               auto variantsNode = liveStateOf (e).getChildWithName (ids::variants);
                               auto slot = slotOf (e, "A01");
                               const auto index = variantsNode.indexOf (slot);
                               variantsNode.removeChild (slot, nullptr);
                               slot.getChildWithName (ids::rhythm).getChild (1).setProperty ("unheard", 1, nullptr);
                               variantsNode.addChild (slot, index, nullptr);
                           } });
        cases.push_back ({ "another slot written to", true, [] (SelkorEngine& e)
                           {
                               e.variants.pasteVariant (liveStateOf (e), "A04");
                               slotOf (e, "A04").getChildWithName (ids::rhythm).getChild (0).setProperty ("stray", 4, nullptr);
                           } });
        return cases;
    }

    /** The first line where two texts differ, with its number; empty when they are equal. */
    std::string firstDifference (const std::string& first, const std::string& second)
    {
        const auto a = juce::StringArray::fromLines (juce::String (first));
        const auto b = juce::StringArray::fromLines (juce::String (second));

        for (int line = 0; line < juce::jmax (a.size(), b.size()); ++line)
            if (a[line] != b[line])
                return "line " + std::to_string (line) + ": '" + a[line].toStdString() + "' / '" + b[line].toStdString() + "'";

        return {};
    }
}

TEST (SlotAgreement, AStoreIntoTheCurrentSlotLeavesItAsAStoreOfEveryChildWould)
{
    for (const auto& c : agreementCases())
    {
        SCOPED_TRACE (c.name);
        EngineRig rig;
        auto& engine = rig.engine;
        // Switched to, the slot and the live state read the same; back and forth once first,
        // so that each slot's children stand where a switch leaves them.
        switchBackAndForth (engine);

        juce::ValueTree before ("before");
        Service::VariantManager::storeStateInSlot (before, liveStateOf (engine), nullptr);
        c.change (engine);
        juce::ValueTree expected ("expected");
        Service::VariantManager::storeStateInSlot (expected, liveStateOf (engine), nullptr);

        engine.variants.switchVariant ("A01", false);
        ASSERT_TRUE (runMessageLoopUntilIdle());

        EXPECT_EQ (childrenText (expected) != childrenText (before), c.changesLive);
        EXPECT_EQ (childrenText (slotOf (engine, "A02")), childrenText (expected));
    }
}

// A switch back to a slot left passes by the children known to read as the live ones: A01 was
// left by the last switch or by the one before it. The live state it leaves, slots included,
// must be what a switch knowing nothing leaves: a second instance loads the same state, forgets
// what the load learnt of its current slot, and switches alike.
TEST (SlotAgreement, ASwitchBackToASlotLeftEndsAsASwitchKnowingNothing)
{
    for (const auto& route : { std::vector<const char*> { "A02", "A01", "A02" }, std::vector<const char*> { "A02", "A03" } })
    {
        for (const auto& c : slotLeftCases())
        {
            SCOPED_TRACE (std::string (c.name) + ", after " + std::to_string (route.size()) + " switches");
            EngineRig knowing;
            switchAlong (knowing.engine, route);
            c.change (knowing.engine);
            EXPECT_EQ (knowing.engine.variants.agreement.knowsSlotLeft (slotOf (knowing.engine, "A01")), c.keepsSlotLeft);

            EngineRig unknowing;
            unknowing.engine.loadState (liveStateOf (knowing.engine).createCopy(), "test", {}, false, false, false, {}, true, false);
            unknowing.engine.variants.agreement.forget();
            ASSERT_FALSE (unknowing.engine.variants.agreement.knowsSlotLeft (slotOf (unknowing.engine, "A01")));
            EXPECT_EQ (firstDifference (childrenText (liveStateOf (knowing.engine)), childrenText (liveStateOf (unknowing.engine))), "");

            for (auto* engine : { &knowing.engine, &unknowing.engine })
                engine->variants.switchVariant ("A01", false);

            ASSERT_TRUE (runMessageLoopUntilIdle());
            EXPECT_EQ (firstDifference (childrenText (liveStateOf (knowing.engine)), childrenText (liveStateOf (unknowing.engine))), "");
        }
    }
}

// What every slot left shares is kept: a switch back to A01, left seventeen switches before with a
// live edit since, still knows it and ends as a switch knowing nothing.
TEST (SlotAgreement, ASlotLeftSeventeenSwitchesBeforeIsStillKnown)
{
    const std::vector<const char*> route { "A02", "A03", "A04", "A05", "A06", "A07", "A08", "A09", "A10",
                                           "A11", "A12", "A13", "A14", "A15", "A16", "B01", "B02" };
    EngineRig knowing;
    switchAlong (knowing.engine, {});

    for (const auto* label : route)
        knowing.engine.variants.ensureVariant (label, true, false);

    for (const auto* label : route)
    {
        knowing.engine.variants.switchVariant (label, false);
        ASSERT_TRUE (runMessageLoopUntilIdle());
    }

    auto rhythm = liveStateOf (knowing.engine).getChildWithName (ids::rhythm);
    setStepVelocity (rhythm, 4, 5, 47, &knowing.engine.undoManager);
    EXPECT_TRUE (knowing.engine.variants.agreement.knowsSlotLeft (slotOf (knowing.engine, "A01")));

    EngineRig unknowing;
    unknowing.engine.loadState (liveStateOf (knowing.engine).createCopy(), "test", {}, false, false, false, {}, true, false);
    unknowing.engine.variants.agreement.forget();

    for (auto* engine : { &knowing.engine, &unknowing.engine })
        engine->variants.switchVariant ("A01", false);

    ASSERT_TRUE (runMessageLoopUntilIdle());
    EXPECT_EQ (firstDifference (childrenText (liveStateOf (knowing.engine)), childrenText (liveStateOf (unknowing.engine))), "");
}

// A load learns which live children read as the current slot's: a saved state holds its live
// state stored into that slot, so the first switch after the load passes them by when it stores
// the live state there. Whatever the load learnt, that switch must end as one knowing nothing:
// a second instance loads the same state, forgets, and switches alike.
TEST (SlotAgreement, ALoadKnowsWhatTheCurrentSlotShares)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::ValueTree& saved)> change;
        std::function<bool (const juce::ValueTree& liveChild)> known;   // empty: nothing known
    };

    const auto everyChild = [] (const juce::ValueTree&) { return true; };
    const auto currentSlot = [] (juce::ValueTree& saved)
    {
        const auto variants = saved.getChildWithName (ids::variants);
        return variants.getChildWithName (selkor::variantKeyForName (variants[ids::current].toString()));
    };

    const std::vector<Case> cases {
        { "as saved", [] (juce::ValueTree&) {}, everyChild },
        { "the live rhythm written after the slot",
          [] (juce::ValueTree& saved)
          {
              auto rhythm = saved.getChildWithName (ids::rhythm);
              setStepVelocity (rhythm, 1, 2, 77, nullptr);
          },
          [] (const juce::ValueTree& child) { return ! child.hasType (ids::rhythm); } },
        { "the slot's rhythm a text where the live one holds a number",
          [currentSlot] (juce::ValueTree& saved)
          {
              auto step = getVoiceStep (getVoice (currentSlot (saved).getChildWithName (ids::rhythm), 1), 2);
              step.setProperty (ids::vel, step[ids::vel].toString(), nullptr);
          },
          [] (const juce::ValueTree& child) { return ! child.hasType (ids::rhythm); } },
        { "a slot of a child more",
          [currentSlot] (juce::ValueTree& saved) { currentSlot (saved).appendChild (juce::ValueTree ("extra"), nullptr); },
          {} },
        { "current names an empty slot",
          [] (juce::ValueTree& saved) { saved.getChildWithName (ids::variants).setProperty (ids::current, "B07", nullptr); },
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig source;
        switchBackAndForth (source.engine);
        auto saved = liveStateOf (source.engine).createCopy();
        auto slot = currentSlot (saved);

        if (slot.isValid())
            Service::VariantManager::storeStateInSlot (slot, saved, nullptr);

        c.change (saved);

        EngineRig knowing, unknowing;

        for (auto* engine : { &knowing.engine, &unknowing.engine })
            engine->loadState (saved.createCopy(), "test", {}, false, false, false, {}, true, false);

        unknowing.engine.variants.agreement.forget();

        const auto live = liveStateOf (knowing.engine);
        std::vector<juce::ValueTree> stored;

        for (const auto& child : live)
            if (Service::VariantManager::isStoredChild (child))
                stored.push_back (child);

        const auto liveSlot = live.getChildWithName (ids::variants)
                                  .getChildWithName (selkor::variantKeyForName (live.getChildWithName (ids::variants)[ids::current].toString()));
        const auto known = knowing.engine.variants.agreement.knownSame (liveSlot, stored);

        if (c.known)
        {
            ASSERT_EQ (known.size(), stored.size());

            for (size_t i = 0; i < stored.size(); ++i)
                EXPECT_EQ (known[i], c.known (stored[i])) << stored[i].getType().toString();
        }
        else
        {
            EXPECT_TRUE (known.empty());
        }

        for (auto* engine : { &knowing.engine, &unknowing.engine })
            engine->variants.switchVariant ("A01", false);

        ASSERT_TRUE (runMessageLoopUntilIdle());
        EXPECT_EQ (firstDifference (childrenText (liveStateOf (knowing.engine)), childrenText (liveStateOf (unknowing.engine))), "");
    }
}
